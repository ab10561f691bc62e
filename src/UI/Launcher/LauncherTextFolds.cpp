/*
 * Works out the normal form of texts and remembers it by source text, so that equal texts are
 * folded once. Both `buildBase()` and `taskForms()` draw on that one hash, which the code here
 * never empties.
 */
#include "UI/Launcher/LauncherTextFolds.h"

#include "Session/AppSession.h"
#include "Session/TextFolding.h"

QString LauncherTextFolds::normalized(const QString& text)
{
    return TextFolding::folded(text).trimmed();
}

// The result refers into the hash and may dangle after a later insert, so copy it before folding
// another text.
const QString& LauncherTextFolds::folded(const QString& text)
{
    auto found = m_folds.find(text);
    if (found == m_folds.end())
        found = m_folds.insert(text, normalized(text));
    return found.value();
}

LauncherTextFolds::BaseRows LauncherTextFolds::buildBase(CommandLauncherMode mode, bool constellationEnabled,
                                                         QList<LauncherRow> rows)
{
    BaseRows base{mode, constellationEnabled, std::move(rows), {}, {}};
    base.titles.reserve(base.rows.size());
    base.joined.reserve(base.rows.size());
    for (const LauncherRow& row : std::as_const(base.rows)) {
        base.titles.push_back(folded(row.title));
        base.joined.push_back(row.subtitle ? folded(row.title + QLatin1Char(' ') + *row.subtitle) : folded(row.title));
    }
    return base;
}

const std::vector<LauncherTextFolds::TaskForms>& LauncherTextFolds::taskForms(AppSession* session)
{
    // The count is checked beside the version, so a list of another length is folded again even
    // under an unchanged version.
    if (m_tasksVersion == session->tasksVersion() && m_taskForms.size() == size_t(session->tasks().size()))
        return m_taskForms;
    m_taskForms.clear();
    m_taskForms.reserve(session->tasks().size());
    for (const VikunjaTask& task : session->tasks())
        m_taskForms.push_back({folded(task.title), task.identifier.isEmpty() ? QString() : folded(task.identifier)});
    m_tasksVersion = session->tasksVersion();
    return m_taskForms;
}
