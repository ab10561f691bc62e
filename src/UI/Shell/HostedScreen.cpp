#include "UI/Shell/HostedScreen.h"

void HostedScreen::setInteractiveDismissDisabled(bool disabled)
{
    if (disabled == m_interactiveDismissDisabled)
        return;
    m_interactiveDismissDisabled = disabled;
    emit interactiveDismissDisabledChanged(disabled);
}
