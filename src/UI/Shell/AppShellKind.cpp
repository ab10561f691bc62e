/*
 * Keeps the shell kind as a dynamic property, stored as an int, and finds it by walking up the
 * parents; a null widget skips the walk and gives `columns`.
 */
#include "UI/Shell/AppShellKind.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* shellKindProperty = "kovraAppShellKind";
}

AppShellKind appShellKind(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant kind = w->property(shellKindProperty);
        if (kind.isValid())
            return static_cast<AppShellKind>(kind.toInt());
    }
    return AppShellKind::columns;
}

void setAppShellKind(QWidget* widget, AppShellKind kind)
{
    widget->setProperty(shellKindProperty, static_cast<int>(kind));
}
