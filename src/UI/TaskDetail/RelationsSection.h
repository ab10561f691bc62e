#pragma once

#include "Model/TaskRelationGroups.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class RelationRow;

// The related tasks, one group per kind under its heading; nothing at all for a task without relations.
class RelationsSection : public QWidget
{
    Q_OBJECT

public:
    explicit RelationsSection(QWidget* parent = nullptr);

    // Rebuilt only when the groups change.
    void setTask(const VikunjaTask& task);
    const QList<TaskRelationGroup>& groups() const { return m_groups; }
    QList<QLabel*> headings() const { return m_headings; }
    QList<RelationRow*> rows() const { return m_rows; }

signals:
    void openRequested(const VikunjaTask& related);

private:
    void rebuild();

    QList<TaskRelationGroup> m_groups;
    // What the groups were made from: the task's relations.
    QMap<QString, QList<VikunjaTask>> m_source;
    bool m_built = false;
    QVBoxLayout* m_layout = nullptr;
    QList<QLabel*> m_headings;
    QList<RelationRow*> m_rows;
};
