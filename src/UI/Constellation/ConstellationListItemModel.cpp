/*
 * Keeps the rows, a hash from id to row number and the selected id, and announces what changes.
 * Replacing the rows resets the model and rebuilds the hash, while a selection or an in-place
 * update signals just the rows concerned. The selection is held as an id, so it outlasts a reset
 * and is looked up again among the new rows.
 */
#include "UI/Constellation/ConstellationListItemModel.h"

ConstellationListItemModel::ConstellationListItemModel(QString openName, QObject* parent)
    : QAbstractListModel(parent)
    , m_openName(std::move(openName))
{}

void ConstellationListItemModel::setRows(QList<ConstellationListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_indexByID.clear();
    m_indexByID.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_indexByID.insert(m_rows[i].id, i);
    endResetModel();
    // A reset makes views drop their own selection, so the row is announced again even though the
    // id is unchanged. The previous row is -1 because old row numbers no longer mean anything.
    const int selected = m_selectedID ? indexOf(*m_selectedID) : -1;
    emit selectionMoved(-1, selected);
}

void ConstellationListItemModel::setSelectedID(std::optional<qint64> id)
{
    if (id == m_selectedID)
        return;
    // Looked up before the id is overwritten. An id that no row has is still stored; it gives -1
    // and repaints nothing.
    const int previous = m_selectedID ? indexOf(*m_selectedID) : -1;
    m_selectedID = id;
    const int current = id ? indexOf(*id) : -1;
    if (previous >= 0)
        emit dataChanged(index(previous), index(previous));
    if (current >= 0)
        emit dataChanged(index(current), index(current));
    emit selectionMoved(previous, current);
}

void ConstellationListItemModel::updateRows(const std::function<void(ConstellationListRow&)>& change)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // The change runs on a copy so that the result can be compared with the old row. The id
        // hash is not rebuilt here, so `change` must leave the id alone.
        ConstellationListRow updated = m_rows.at(i);
        change(updated);
        if (updated == m_rows.at(i))
            continue;
        m_rows[i] = std::move(updated);
        emit dataChanged(index(i), index(i));
    }
}

int ConstellationListItemModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConstellationListItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ConstellationListRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole: {
        // A star titled "A" with subtitle "B" and trailing name "C" reads "A, B, C". The count in
        // trailingText is not read out; trailingName speaks for the mark.
        QString text = row.title;
        if (row.subtitle && !row.subtitle->isEmpty())
            text += QStringLiteral(", ") + *row.subtitle;
        if (!row.trailingName.isEmpty())
            text += QStringLiteral(", ") + row.trailingName;
        return text;
    }
    case Qt::AccessibleDescriptionRole:
        return m_openName;
    case rowRole:
        return QVariant::fromValue(row);
    case selectedRole:
        return m_selectedID == row.id;
    default:
        return {};
    }
}

Qt::ItemFlags ConstellationListItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
