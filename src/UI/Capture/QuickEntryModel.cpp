/*
 * Stores the count before it signals, so slots read the new one.
 */
#include "UI/Capture/QuickEntryModel.h"

void QuickEntryModel::setToken(qint64 token)
{
    if (token == m_token)
        return;
    m_token = token;
    emit tokenChanged();
}
