#pragma once

#include "Model/ServerModels.h"

#include <QString>

class QButtonGroup;
class QWidget;

// The "Sign in with" choice of the sign-in forms: "Password" and "API Token" as two checkable segments in one
// exclusive group whose ids are the `AuthMethod` values. Object names are `<prefix>.password` and
// `<prefix>.apiToken`.
struct AuthMethodPicker
{
    QWidget* widget = nullptr;
    QButtonGroup* methods = nullptr;

    // `checked` is the segment shown chosen; the group belongs to `owner`.
    static AuthMethodPicker make(QWidget* parent, QObject* owner, const QString& objectNamePrefix, AuthMethod checked);
};
