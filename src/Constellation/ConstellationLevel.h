#pragma once

#include <QHashFunctions>

#include <optional>

// Which level the star chart shows: the galaxy of all projects, or one project's star system.
struct ConstellationLevel
{
    enum class Kind { galaxy, system };

    Kind kind = Kind::galaxy;
    // The shown project; 0 at galaxy level.
    qint64 projectID = 0;

    static ConstellationLevel galaxy() { return {}; }
    static ConstellationLevel system(qint64 projectID) { return {Kind::system, projectID}; }

    bool isGalaxy() const { return kind == Kind::galaxy; }
    bool isSystem() const { return kind == Kind::system; }

    bool operator==(const ConstellationLevel&) const = default;
};

inline size_t qHash(const ConstellationLevel& level, size_t seed = 0)
{
    return qHashMulti(seed, int(level.kind), level.projectID);
}

// The identity of one star-system load: a change of any field asks for a new load, and a finished load is kept
// only while the screen still asks for the same one.
struct ConstellationSystemRequest
{
    qint64 projectID = 0;
    // None lets the session choose the project's first kanban view.
    std::optional<qint64> viewID;
    // Raised to reload the same project and view.
    int generation = 0;

    bool operator==(const ConstellationSystemRequest&) const = default;
};

inline size_t qHash(const ConstellationSystemRequest& request, size_t seed = 0)
{
    return qHashMulti(seed, request.projectID, request.viewID.has_value(), request.viewID.value_or(0),
                      request.generation);
}
