#pragma once

class QWidget;

// The kind of main-window shell a view sits in. Nothing sets another kind yet, so every view reads `columns`.
enum class AppShellKind { columns, tabs };

// The kind set on the widget or its nearest ancestor that has one; `columns` when none has.
AppShellKind appShellKind(const QWidget* widget);
void setAppShellKind(QWidget* widget, AppShellKind kind);
