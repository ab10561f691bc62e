/*
 * Holds the sidebar's rows as a tree of standard items. `setRows` compares the new rows with
 * `m_rows`, the rows now shown, and either writes changed counts into the existing items or has
 * `rebuild` replace the items around the two kept headers. The in-place path pairs items and rows
 * by position, so the top-level items must stay in the order of `m_rows`. Lookups read the row
 * value back from `RowRole`.
 */
#include "UI/Sidebar/SidebarItemModel.h"

#include <functional>

SidebarItemModel::SidebarItemModel(QObject* parent)
    : QStandardItemModel(parent)
{}

// An invalid index, or one without a stored row, yields a default-constructed SidebarRow.
SidebarRow SidebarItemModel::row(const QModelIndex& index)
{
    return index.data(RowRole).value<SidebarRow>();
}

void SidebarItemModel::fill(QStandardItem* item, const SidebarRow& row, const QLocale& locale) const
{
    // Sub-projects have items of their own, so the stored value drops them; whoever reads
    // `RowRole` gets the row without its children.
    SidebarRow shown = row;
    shown.children.clear();
    item->setData(QVariant::fromValue(shown), RowRole);
    item->setData(row.title, Qt::DisplayRole);
    item->setData(SidebarRows::accessibleText(row, locale), Qt::AccessibleTextRole);
    // The tooltip shows a title cut short in full; titles are data, never markup.
    if (row.kind == SidebarRow::Kind::project || row.kind == SidebarRow::Kind::filter ||
        row.kind == SidebarRow::Kind::label)
        item->setData(row.title.toHtmlEscaped(), Qt::ToolTipRole);
    item->setFlags(row.isSelectable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
}

void SidebarItemModel::fillCount(QStandardItem* item, const SidebarRow& row, const QLocale& locale) const
{
    SidebarRow shown = row;
    shown.children.clear();
    item->setData(QVariant::fromValue(shown), RowRole);
    // The spoken text ends with the count, so it has to be written together with the row value.
    item->setData(SidebarRows::accessibleText(row, locale), Qt::AccessibleTextRole);
}

// Builds the whole subtree. The caller owns the result until it is put into the model or under a
// parent item.
QStandardItem* SidebarItemModel::makeItem(const SidebarRow& row, const QLocale& locale) const
{
    auto* item = new QStandardItem;
    fill(item, row, locale);
    for (const SidebarRow& child : row.children)
        item->appendRow(makeItem(child, locale));
    return item;
}

void SidebarItemModel::updateCounts(QStandardItem* item, const SidebarRow& row, const SidebarRow& shown,
                                    const QLocale& locale)
{
    // Equality covers the children as well, so an unchanged subtree is left after one comparison.
    if (row == shown)
        return;
    // A parent also gets here when only something below it changed; its own item is then left
    // alone.
    if (row.count != shown.count)
        fillCount(item, row, locale);
    // Item, new row and shown row are walked by the same index, which holds only because `setRows`
    // has checked that the shapes match.
    for (qsizetype i = 0; i < row.children.size(); ++i)
        updateCounts(item->child(int(i)), row.children.at(i), shown.children.at(i), locale);
}

bool SidebarItemModel::setRows(const QList<SidebarRow>& rows, const QLocale& locale, bool force)
{
    // Before the first fill there is no Projects header, so the first call takes the rebuild path.
    // Equality is tried first because `sameShape` copies the rows it compares.
    const bool sameShape = !force && m_projectsHeader && rows.size() == m_rows.size() && [&] {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!(rows.at(i) == m_rows.at(i)) && !rows.at(i).sameShape(m_rows.at(i)))
                return false;
        }
        return true;
    }();
    if (sameShape) {
        // Only the items whose badge changed are written, so only their rows repaint.
        for (qsizetype i = 0; i < rows.size(); ++i)
            updateCounts(item(int(i)), rows.at(i), m_rows.at(i), locale);
        // Replaced only now, as `updateCounts` needed the old rows to see what differs.
        m_rows = rows;
        return false;
    }
    // Has to come before `rebuild`, which reads its rows from `m_rows`.
    m_rows = rows;
    rebuild(locale);
    return true;
}

// Cuts the rows into three runs around the Projects and Tags headers, which must both be present
// and in that order. The middle run holds the project rows and also the Filters section, header
// included.
void SidebarItemModel::rebuild(const QLocale& locale)
{
    using Section = SidebarRow::Section;
    QList<SidebarRow> before, between, after;
    std::optional<SidebarRow> projectsHeader, tagsHeader;
    for (const SidebarRow& row : std::as_const(m_rows)) {
        if (row.kind == SidebarRow::Kind::header && row.section == Section::projects)
            projectsHeader = row;
        else if (row.kind == SidebarRow::Kind::header && row.section == Section::tags)
            tagsHeader = row;
        else if (!projectsHeader)
            before.append(row);
        else if (!tagsHeader)
            between.append(row);
        else
            after.append(row);
    }
    Q_ASSERT(projectsHeader && tagsHeader);

    // The first time both headers are created and handed to the model. Later they are only
    // refilled, and the pointers stay valid because the removals below step around them.
    if (!m_projectsHeader) {
        m_projectsHeader = makeItem(*projectsHeader, locale);
        m_tagsHeader = makeItem(*tagsHeader, locale);
        appendRow(m_projectsHeader);
        appendRow(m_tagsHeader);
    } else {
        fill(m_projectsHeader, *projectsHeader, locale);
        fill(m_tagsHeader, *tagsHeader, locale);
        // Everything but the two headers goes.
        removeRows(0, m_projectsHeader->row());
        // Positions are read anew after each removal. With Projects at 8, Tags at 14 and 18 rows,
        // the first call leaves Projects at 0 and Tags at 6, this one removes the 5 between, and
        // the last removes the 3 after Tags.
        removeRows(1, m_tagsHeader->row() - 1);
        removeRows(2, rowCount() - 2);
    }
    for (qsizetype i = 0; i < before.size(); ++i)
        insertRow(int(i), makeItem(before.at(i), locale));
    // Read after the leading rows went in, since they pushed the header down.
    const int afterProjects = m_projectsHeader->row() + 1;
    for (qsizetype i = 0; i < between.size(); ++i)
        insertRow(afterProjects + int(i), makeItem(between.at(i), locale));
    for (const SidebarRow& row : std::as_const(after))
        appendRow(makeItem(row, locale));
}

QModelIndexList SidebarItemModel::allIndexes() const
{
    QModelIndexList out;
    // A parent is added before its children, which gives the order of a fully expanded list.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int i = 0; i < rowCount(parent); ++i) {
            const QModelIndex child = index(i, 0, parent);
            out.append(child);
            walk(child);
        }
    };
    walk(QModelIndex());
    return out;
}

// Rows without a destination, such as headers, match no selection.
QModelIndexList SidebarItemModel::indexesFor(const SidebarSelection& selection) const
{
    QModelIndexList out;
    for (const QModelIndex& index : allIndexes()) {
        if (row(index).selection == selection)
            out.append(index);
    }
    return out;
}

// Looks at top-level rows only, where headers live. The answer is invalid for a section that is
// not shown, such as favourites when there are none.
QModelIndex SidebarItemModel::headerIndex(SidebarRow::Section section) const
{
    for (int i = 0; i < rowCount(); ++i) {
        const SidebarRow shown = row(index(i, 0));
        if (shown.kind == SidebarRow::Kind::header && shown.section == section)
            return index(i, 0);
    }
    return {};
}
