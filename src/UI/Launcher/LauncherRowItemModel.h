#pragma once

#include "UI/Launcher/LauncherRow.h"

#include <QAbstractListModel>

// The launcher's rows for its list, with the one selected row; the delegate paints from it.
class LauncherRowItemModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<LauncherRow>& rows);
    const QList<LauncherRow>& rows() const { return m_rows; }
    const LauncherRow& row(int index) const { return m_rows.at(index); }

    // -1 for none.
    void setSelectedRow(int row);
    int selectedRow() const { return m_selectedRow; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<LauncherRow> m_rows;
    int m_selectedRow = -1;
};
