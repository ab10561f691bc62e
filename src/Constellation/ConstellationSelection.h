#pragma once

#include <QHashFunctions>

// What is selected on the chart: a star (a project) or a body (a task). A project and a task with the same number
// are different selections.
struct ConstellationSelection
{
    enum class Kind { project, task };

    Kind kind = Kind::project;
    qint64 id = 0;

    static ConstellationSelection project(qint64 projectID) { return {Kind::project, projectID}; }
    static ConstellationSelection task(qint64 taskID) { return {Kind::task, taskID}; }

    bool isProject() const { return kind == Kind::project; }
    bool isTask() const { return kind == Kind::task; }

    bool operator==(const ConstellationSelection&) const = default;
};

inline size_t qHash(const ConstellationSelection& selection, size_t seed = 0)
{
    return qHashMulti(seed, int(selection.kind), selection.id);
}
