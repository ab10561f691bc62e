// The labels stage: every local label is created once; the tasks get their labels later, through the ids
// recorded here.

#include "Backend/TaskBackend.h"
#include "Migration/WorkspaceMigrationRun.h"

QCoro::Task<void> MigrationRun::migrateLabels()
{
    for (const SharedRecord<VikunjaLabel>& label : m_migration.snapshot.labels) {
        std::exception_ptr ending;
        try {
            co_await migrateLabel(*label);
        } catch (...) {
            ending = std::current_exception();
        }
        leaveItem(Stage::labels, ending);
    }
}

QCoro::Task<void> MigrationRun::migrateLabel(VikunjaLabel label)
{
    checkCancelled();
    const QString key = MigrationJournal::key(label.id);
    if (m_journal.labelIDs.contains(key))
        co_return;

    std::exception_ptr failure;
    try {
        // Title and colour exactly as stored; matching is by local id only, never by title. The draft is a named
        // local: g++ 12 destroys a braced temporary inside a co_await expression twice.
        LabelDraft draft{label.title, label.hexColor};
        const VikunjaLabel created = co_await m_backend->createLabel(std::move(draft), m_token);
        m_journal.labelIDs.insert(key, created.id);
        save();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A refused label gets no entry and is tried again by a later attempt.
    refuseOrEnd(failure, label.title);
    save();
}
