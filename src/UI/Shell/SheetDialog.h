#pragma once

#include "UI/Shell/HostedScreen.h"

#include <QDialog>
#include <QPointer>

class AppearanceSettings;
class SheetScrollArea;

// The sheet's dialog over `parent`'s window: it holds its screen (zoomed by `appearance` when given) at the size the
// screen asks for while the screen has room for it, and scrolls it within that room when it has not, so that no
// sheet asks for more than its screen holds. Escape and the close button leave it open while its screen refuses
// interactive dismissal.
class SheetDialog : public QDialog
{
    Q_OBJECT

public:
    SheetDialog(HostedScreen* screen, AppearanceSettings* appearance, QWidget* parent);
    void reject() override;

    // Sizes the dialog to its screen and places it over `mainWindow`'s screen (`WindowFit`).
    void place(const QWidget* mainWindow);

private:
    QPointer<HostedScreen> m_screen;
    SheetScrollArea* m_scroll = nullptr;
};
