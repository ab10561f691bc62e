/*
 * Serves the launcher's rows to a list view and keeps one selected row beside them. Replacing the
 * rows resets the model and the selection together; moving the selection announces just the row
 * left and the row entered, so that the view repaints those two.
 */
#include "UI/Launcher/LauncherRowItemModel.h"

void LauncherRowItemModel::setRows(const QList<LauncherRow>& rows)
{
    beginResetModel();
    m_rows = rows;
    m_selectedRow = -1;
    endResetModel();
}

void LauncherRowItemModel::setSelectedRow(int row)
{
    if (row == m_selectedRow)
        return;
    const int previous = m_selectedRow;
    m_selectedRow = row;
    // A row outside the list is stored all the same but announces nothing: with 3 rows, going from
    // 1 to 7 reports row 1 alone.
    if (previous >= 0 && previous < m_rows.size())
        emit dataChanged(index(previous), index(previous));
    if (row >= 0 && row < m_rows.size())
        emit dataChanged(index(row), index(row));
}

int LauncherRowItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LauncherRowItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const LauncherRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        return row.subtitle ? row.title + QStringLiteral(", ") + *row.subtitle : row.title;
    default:
        return {};
    }
}

Qt::ItemFlags LauncherRowItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    return m_rows.at(index.row()).isEnabled ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
