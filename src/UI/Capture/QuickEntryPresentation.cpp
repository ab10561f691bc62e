/*
 * Stores the new count first, then tells the listeners about it.
 */
#include "UI/Capture/QuickEntryPresentation.h"

void QuickEntryPresentation::setToken(qint64 token)
{
    if (token == m_token)
        return;
    m_token = token;
    emit tokenChanged();
}
