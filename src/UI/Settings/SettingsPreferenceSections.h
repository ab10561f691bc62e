#pragma once

// The preference sections of the settings form, one header each. Every control in them is written from its setting
// with its signals blocked, so that a value the setting normalises does not come back as a second write; every
// change made elsewhere shows at once.

#include "UI/Settings/AppearanceSettingsSection.h"
#include "UI/Settings/ConstellationSettingsSection.h"
#include "UI/Settings/NotificationSettingsSection.h"
#include "UI/Settings/PrivacySettingsSection.h"
#include "UI/Settings/QuickAddMagicSettingsSection.h"
#include "UI/Settings/QuickEntryShortcutSection.h"
#include "UI/Settings/SoftwareUpdateSection.h"
