#pragma once

#include "Session/SessionValues.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <variant>

class AppSession;

// A value the session holds until the user answers its confirmation; the alert acts on its own copy.
using PendingConfirmation = std::variant<PendingTaskDeletion, PendingProjectDeletion, PendingLabelDeletion,
                                         PendingCommentDeletion, PendingProjectArchive>;

// Between the session and the signed-in window's confirmations: the first one waiting (task, project, tag and
// comment deletion, project archiving, in that order), whether the session still holds a value, and what an answer
// does. `changed()` comes at once with each change of a pending value, so that an alert whose value went closes in
// the same turn. The reads and the answer are virtual, so that a test can stand a subclass in.
class ConfirmationAlertsModel : public QObject
{
    Q_OBJECT

public:
    // In the order of the alternatives of `PendingConfirmation`.
    enum class Kind { taskDeletion, projectDeletion, labelDeletion, commentDeletion, projectArchive };
    static Kind kindOf(const PendingConfirmation& confirmation) { return Kind(confirmation.index()); }

    // Without a session nothing is ever pending.
    explicit ConfirmationAlertsModel(AppSession* session, QObject* parent = nullptr);

    // The first confirmation waiting, in the order above.
    virtual std::optional<PendingConfirmation> first() const;
    // Whether the session still holds this very value.
    virtual bool isPending(const PendingConfirmation& confirmation) const;
    // The alert opened with `confirmation` closed. Only a value the session still holds is answered: the
    // confirming button acts on it, and any way of closing clears it.
    virtual void answer(const PendingConfirmation& confirmation, bool confirmed);

signals:
    void changed();

private:
    QPointer<AppSession> m_session;
};
