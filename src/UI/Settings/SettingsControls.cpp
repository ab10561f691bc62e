/*
 * Creates checkboxes, and moves checkboxes and combo boxes to a given value without telling their
 * listeners.
 */
#include "UI/Settings/SettingsControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

namespace SettingsControls {

QCheckBox* checkBox(const QString& text, const QString& objectName)
{
    auto* box = new QCheckBox(text);
    if (!objectName.isEmpty())
        box->setObjectName(objectName);
    return box;
}

void showChecked(QCheckBox* box, bool checked)
{
    // The blocker puts signalling back as it was on return, so later user choices are announced.
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

void showIndex(QComboBox* box, int index)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
}

} // namespace SettingsControls
