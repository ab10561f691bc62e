#pragma once

// Records for the sidebar tests.

#include "Model/VikunjaModels.h"

#include <QString>

namespace SidebarTesting {

// A writable project, placed by its id.
inline Project project(qint64 id, const QString& title, qint64 parent = 0)
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.maxPermission = 2;
    p.position = double(id);
    return p;
}

} // namespace SidebarTesting
