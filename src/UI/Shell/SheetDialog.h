#pragma once

#include "UI/Shell/HostedScreen.h"

#include <QDialog>
#include <QPointer>

// The sheet's dialog: Escape and the close button leave it open while its screen refuses interactive dismissal.
class SheetDialog : public QDialog
{
    Q_OBJECT

public:
    SheetDialog(HostedScreen* screen, QWidget* parent);
    void reject() override;

private:
    QPointer<HostedScreen> m_screen;
};
