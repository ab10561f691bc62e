/*
 * Turns a task's relations into one block per group, each with a heading label and a button per
 * related task. `setTask` compares the relations with those last shown and rebuilds every block
 * only if they differ. A click on a row leaves as `openRequested`; nothing is opened here.
 */
#include "UI/TaskDetail/RelationsSection.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskDetail/RelationRow.h"

#include <QLabel>
#include <QVBoxLayout>

RelationsSection::RelationsSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("relations.section"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

void RelationsSection::setTask(const VikunjaTask& task)
{
    // `m_source` starts out empty, so a first task without relations would compare equal;
    // `m_built` makes sure that the first call still goes through.
    if (m_built && task.relatedTasks == m_source)
        return;
    m_built = true;
    m_source = task.relatedTasks;
    m_groups = TaskRelationGroups::grouped(task);
    rebuild();
}

void RelationsSection::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // Deleting a block deletes its heading and rows with it, so pointers taken earlier from
        // `headings()` or `rows()` end here, and both lists are cleared below.
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    m_headings.clear();
    m_rows.clear();
    // No section and no room without relations.
    setVisible(!m_groups.isEmpty());
    m_layout->setSpacing(AppScaledSurface::scaled(16, this));
    for (const TaskRelationGroup& group : m_groups) {
        auto* block = new QWidget(this);
        block->setObjectName(QStringLiteral("relations.group"));
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(AppScaledSurface::scaled(6, this));
        auto* heading = new QLabel(TaskRelationGroups::heading(group.kind), block);
        heading->setObjectName(QStringLiteral("relations.heading"));
        TextStyles::apply(heading, TextStyle::subheadline, QFont::DemiBold);
        QPalette palette = heading->palette();
        palette.setColor(QPalette::WindowText, ViewColors::secondary(this));
        heading->setPalette(palette);
        blockLayout->addWidget(heading);
        m_headings.append(heading);
        auto* rows = new QVBoxLayout;
        rows->setSpacing(AppScaledSurface::scaled(2, this));
        for (const VikunjaTask& related : group.tasks) {
            auto* row = new RelationRow(related, block);
            // The task is captured by value, as the group it came from is replaced at the next
            // change.
            connect(row, &RelationRow::clicked, this, [this, related] { emit openRequested(related); });
            rows->addWidget(row);
            m_rows.append(row);
        }
        blockLayout->addLayout(rows);
        m_layout->addWidget(block);
    }
}
