#pragma once

#include "UI/Sidebar/SidebarDelegate.h"
#include "UI/Sidebar/SidebarListView.h"
#include "UI/Sidebar/SidebarRows.h"

#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

// The sidebar's rows as an item model: one item per row (sub-projects below their parent), each carrying its
// row value. Headers, "Loading Projects…" and the "No …" texts are neither selectable nor enabled, so neither a
// click nor the arrow keys reach them. The Projects and Tags headers keep their items across rebuilds, so that the
// buttons the list shows in them stay in place.
class SidebarItemModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit SidebarItemModel(QObject* parent = nullptr);

    // Shows `rows`. Answers false when only counts changed and the badges were updated in place; true when the
    // rows were rebuilt, which `force` asks for even when nothing changed (the number format did).
    bool setRows(const QList<SidebarRow>& rows, const QLocale& locale = QLocale(), bool force = false);
    const QList<SidebarRow>& rows() const { return m_rows; }

    static SidebarRow row(const QModelIndex& index);
    // Every row leading to `selection` (a favourite also listed in the tree has two), in list order.
    QModelIndexList indexesFor(const SidebarSelection& selection) const;
    QModelIndex headerIndex(SidebarRow::Section section) const;
    // Every row, depth first.
    QModelIndexList allIndexes() const;

private:
    void rebuild(const QLocale& locale);
    QStandardItem* makeItem(const SidebarRow& row, const QLocale& locale) const;
    void fill(QStandardItem* item, const SidebarRow& row, const QLocale& locale) const;
    // `fill` for a row whose count alone changed: only what the count shows in is written.
    void fillCount(QStandardItem* item, const SidebarRow& row, const QLocale& locale) const;
    // Brings `item`, showing `shown`, to `row` of the same shape: the items whose count changed are filled again.
    void updateCounts(QStandardItem* item, const SidebarRow& row, const SidebarRow& shown, const QLocale& locale);

    QList<SidebarRow> m_rows;
    QStandardItem* m_projectsHeader = nullptr;
    QStandardItem* m_tagsHeader = nullptr;
};
