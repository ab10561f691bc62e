/*
 * Remembers the wanted minimum apart from the room: 600×700 in a room of 800×500 applies 600×500,
 * and a larger room later restores the full height.
 */
#include "UI/Shell/HostedScreen.h"

void HostedScreen::setInteractiveDismissDisabled(bool disabled)
{
    if (disabled == m_interactiveDismissDisabled)
        return;
    m_interactiveDismissDisabled = disabled;
    emit interactiveDismissDisabledChanged(disabled);
}

void HostedScreen::setSheetMinimumSize(QSize size)
{
    m_sheetMinimum = size;
    setMinimumSize(size.boundedTo(m_room));
}

void HostedScreen::fitRoom(QSize room)
{
    m_room = room;
    if (m_sheetMinimum.isValid())
        setMinimumSize(m_sheetMinimum.boundedTo(m_room));
}
