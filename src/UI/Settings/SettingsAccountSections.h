#pragma once

// The account sections of the settings form, one header each.

#include "UI/Settings/LocalWorkspaceSection.h"
#include "UI/Settings/ServerConnectionSection.h"
#include "UI/Settings/SignOutSection.h"
