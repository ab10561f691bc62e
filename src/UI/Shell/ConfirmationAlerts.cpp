/*
 * Shows the model's pending confirmations one at a time through a presenter and returns each
 * answer to the model. A change in the model closes an outdated alert at once and requests an
 * update, which opens the next one. `m_shown` is the shared state: it is set before a dialog opens
 * and emptied before an answer or a withdrawal is handled, so a late answer finds nothing to act
 * on.
 */
#include "UI/Shell/ConfirmationAlerts.h"

#include "Core/EnglishPlural.h"

#include "UI/Shell/MessageBoxPresenter.h"

#include <QPointer>

namespace {

QString quoted(const QString& title)
{
    return QStringLiteral("\u201C") + title + QStringLiteral("\u201D");
}

} // namespace

ConfirmationAlerts::ConfirmationAlerts(std::unique_ptr<ConfirmationAlertsModel> model, QWidget* window,
                                       std::shared_ptr<ConfirmationPresenter> presenter)
    : QObject(window)
    , m_model(std::move(model))
    , m_presenter(presenter ? std::move(presenter) : std::make_shared<MessageBoxPresenter>(window))
    , m_update(this, [this] { update(); })
{
    // A cleared value closes its alert at once; a new one opens from the event loop.
    connect(m_model.get(), &ConfirmationAlertsModel::changed, this, [this] {
        if (m_shown && !m_model->isPending(*m_shown))
            closeQuietly();
        m_update.request();
    });
    // A value may have been pending before the connection above existed, and no signal would
    // announce it.
    m_update.request();
}

ConfirmationAlerts::~ConfirmationAlerts()
{
    closeQuietly();
}

QMessageBox* ConfirmationAlerts::box() const
{
    const auto* boxes = dynamic_cast<const MessageBoxPresenter*>(m_presenter.get());
    return m_shown && boxes ? boxes->box() : nullptr;
}

QString ConfirmationAlerts::projectDeletionWarning(const PendingProjectDeletion& pending)
{
    // With a count of 0 the title “Home” gives “Home” and all of its tasks; any other count adds
    // the sub-project phrase. Title and phrase go into one `arg` call, so a title that contains %2
    // is not taken for a placeholder.
    const QString first =
        pending.descendantCount != 0
            ? tr("%1, %2, and all of their tasks")
                  .arg(quoted(pending.title), countedPhrase(pending.descendantCount, tr("sub-project")))
            : tr("%1 and all of its tasks").arg(quoted(pending.title));
    return tr("%1 will be permanently deleted. This can\u2019t be undone.").arg(first);
}

// Each `std::get` matches its case because the kind is the variant's index. Archiving is the one
// request marked as not destructive.
ConfirmationRequest ConfirmationAlerts::request(const PendingConfirmation& confirmation)
{
    switch (ConfirmationAlertsModel::kindOf(confirmation)) {
    case Kind::taskDeletion:
        return {tr("Delete Task?"),
                tr("%1 will be permanently deleted. This can\u2019t be undone.")
                    .arg(quoted(std::get<PendingTaskDeletion>(confirmation).task.title)),
                tr("Delete"), true};
    case Kind::projectDeletion:
        return {tr("Delete Project?"), projectDeletionWarning(std::get<PendingProjectDeletion>(confirmation)),
                tr("Delete"), true};
    case Kind::labelDeletion:
        return {tr("Delete Tag?"),
                tr("%1 will be removed from every task that carries it. This can\u2019t be undone.")
                    .arg(quoted(std::get<PendingLabelDeletion>(confirmation).title)),
                tr("Delete"), true};
    case Kind::commentDeletion:
        return {tr("Delete Comment?"), tr("This comment will be permanently deleted. This can\u2019t be undone."),
                tr("Delete"), true};
    case Kind::projectArchive:
        return {tr("Archive Project?"),
                tr("%1 and its tasks will become read-only and hide from the sidebar. Unarchive it any time "
                   "from its menu.")
                    .arg(quoted(std::get<PendingProjectArchive>(confirmation).title)),
                tr("Archive"), false};
    }
    return {};
}

void ConfirmationAlerts::update()
{
    // An alert whose value is still pending stays, even if a confirmation that comes earlier in
    // the model's order has arrived since.
    if (m_shown) {
        if (m_model->isPending(*m_shown))
            return;
        closeQuietly();
    }
    if (const std::optional<PendingConfirmation> first = m_model->first())
        show(*first);
}

void ConfirmationAlerts::show(const PendingConfirmation& confirmation)
{
    m_shown = confirmation;
    m_kind = ConfirmationAlertsModel::kindOf(confirmation);
    // The answer comes later, when this object may be gone, so the callback holds a guarded
    // pointer.
    const QPointer<ConfirmationAlerts> self(this);
    m_presenter->present(request(confirmation), [self](bool confirmed) {
        if (!self || !self->m_shown)
            return;
        // Emptied before the model answers: answering changes the pending value, and the change
        // handler would otherwise try to withdraw this alert.
        const PendingConfirmation answered = *std::exchange(self->m_shown, std::nullopt);
        self->m_model->answer(answered, confirmed);
        // The answer may have destroyed this object, so it is tested again before the next alert
        // is requested.
        if (self)
            self->m_update.request();
    });
}

void ConfirmationAlerts::closeQuietly()
{
    // Cleared before the withdrawal, so an answer arriving during it is ignored; with nothing
    // shown, the presenter is left alone.
    const bool showing = std::exchange(m_shown, std::nullopt).has_value();
    if (showing)
        m_presenter->withdraw();
}
