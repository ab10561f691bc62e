#pragma once

#include "Model/ProjectTree.h"

// A writable project of that id and title, listed under its title alone: what the task forms offer as a choice.
inline ProjectPath writableProjectPath(qint64 id, const QString& title)
{
    Project project;
    project.id = id;
    project.title = title;
    project.maxPermission = 1;
    return ProjectPath{project, title};
}
