#include "UI/Shell/SheetDialog.h"

SheetDialog::SheetDialog(HostedScreen* screen, QWidget* parent)
    : QDialog(parent)
    , m_screen(screen)
{}

void SheetDialog::reject()
{
    if (m_screen && m_screen->isInteractiveDismissDisabled())
        return;
    QDialog::reject();
}
