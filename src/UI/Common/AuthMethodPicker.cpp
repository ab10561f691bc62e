/*
 * Builds a row of two joined push buttons that act as one choice, and hands back the row with the
 * button group from which the caller reads the choice.
 */
#include "UI/Common/AuthMethodPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

AuthMethodPicker AuthMethodPicker::make(QWidget* parent, QObject* owner, const QString& objectNamePrefix,
                                        AuthMethod checked)
{
    AuthMethodPicker picker;
    picker.widget = new QWidget(parent);
    picker.widget->setAccessibleName(QObject::tr("Sign in with"));
    auto* layout = new QHBoxLayout(picker.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Owned apart from the row, so the group lives as long as `owner`, even if the row goes first.
    picker.methods = new QButtonGroup(owner);
    picker.methods->setExclusive(true);
    const std::pair<AuthMethod, QString> segments[] = {{AuthMethod::password, QObject::tr("Password")},
                                                       {AuthMethod::apiToken, QObject::tr("API Token")}};
    for (const auto& [method, title] : segments) {
        auto* segment = new QPushButton(title, picker.widget);
        segment->setObjectName(objectNamePrefix + (method == AuthMethod::password ? QStringLiteral(".password")
                                                                                  : QStringLiteral(".apiToken")));
        segment->setCheckable(true);
        // Set before the button joins the group, so the group emits no signal for the initial
        // choice.
        segment->setChecked(method == checked);
        // In a dialog, push buttons are auto-default, and Return could press a segment instead of
        // the dialog's default button.
        segment->setAutoDefault(false);
        picker.methods->addButton(segment, int(method));
        layout->addWidget(segment, 1);
    }
    return picker;
}
