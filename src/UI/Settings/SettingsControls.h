#pragma once

#include <QString>

class QCheckBox;
class QComboBox;

// Controls shared by the preference sections. Every control is written from its setting with its signals blocked,
// so that a value the setting normalises does not come back as a second write; every change made elsewhere shows
// at once.
namespace SettingsControls {

QCheckBox* checkBox(const QString& text, const QString& objectName);
void showChecked(QCheckBox* box, bool checked);
void showIndex(QComboBox* box, int index);

} // namespace SettingsControls
