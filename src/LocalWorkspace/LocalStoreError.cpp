/*
 * Maps a refusal kind to the two things a caller can read from it, a translated sentence and an
 * optional HTTP-style status. The constructor builds the sentence once and passes it to the base
 * class, while the status is worked out from the stored kind at each call. Both mappings are
 * switches over the same enum, so a new kind needs a case in each of them.
 */
#include "LocalWorkspace/LocalStoreError.h"

#include <QCoreApplication>

// `messageFor` is static, so it can run here before the base class and `m_kind` are initialised.
LocalStoreError::LocalStoreError(Kind kind)
    : KovraError(messageFor(kind))
    , m_kind(kind)
{}

std::optional<qint64> LocalStoreError::statusCode() const
{
    return statusFor(m_kind);
}

QString LocalStoreError::messageFor(Kind kind)
{
    // The switch has no default, which lets a compiler that checks enum switches point out a kind
    // without a text.
    const char* text = "";
    switch (kind) {
    case Kind::notOpen:
        // The macro only marks the literal for Qt's extraction tool and yields it unchanged. Its
        // context must stay equal to the one given to `translate` below, or the lookup finds
        // nothing and the English text is shown.
        text = QT_TRANSLATE_NOOP("LocalStoreError", "The local workspace is not open.");
        break;
    case Kind::noWorkspaceLocation:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "Kovra couldn’t find a place to store a workspace on this device.");
        break;
    case Kind::unreadableWorkspace:
        text = QT_TRANSLATE_NOOP("LocalStoreError",
                                 "This workspace was written by a newer version of Kovra and can’t be opened.");
        break;
    case Kind::taskNotFound:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "This task no longer exists.");
        break;
    case Kind::projectNotFound:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "This project no longer exists.");
        break;
    case Kind::labelNotFound:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "This label no longer exists.");
        break;
    case Kind::attachmentNotFound:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "This attachment no longer exists.");
        break;
    case Kind::relationNotFound:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "These tasks are not related.");
        break;
    case Kind::emptyTitle:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "A title is required.");
        break;
    case Kind::identifierTooLong:
        // The limit is part of the translated sentence and not a placeholder, so another limit
        // means a new source text and new translations.
        text = QT_TRANSLATE_NOOP("LocalStoreError", "A project identifier can be at most 10 characters.");
        break;
    case Kind::duplicateIdentifier:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "Another project already uses this identifier.");
        break;
    case Kind::projectCycle:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "A project can’t be moved inside itself.");
        break;
    case Kind::archivedProject:
        text = QT_TRANSLATE_NOOP("LocalStoreError",
                                 "This project is archived. Editing or creating tasks is not possible.");
        break;
    case Kind::selfRelation:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "A task can’t be related to itself.");
        break;
    case Kind::bucketsUnavailable:
        text = QT_TRANSLATE_NOOP(
            "LocalStoreError",
            "A workspace on this device has no kanban boards, so tasks can’t be moved between orbits.");
        break;
    case Kind::commentNotFound:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "This comment no longer exists.");
        break;
    case Kind::emptyComment:
        text = QT_TRANSLATE_NOOP("LocalStoreError", "A comment can’t be empty.");
        break;
    }
    return QCoreApplication::translate("LocalStoreError", text);
}

std::optional<qint64> LocalStoreError::statusFor(Kind kind)
{
    switch (kind) {
    case Kind::notOpen:
    case Kind::noWorkspaceLocation:
    case Kind::unreadableWorkspace:
        return std::nullopt;
    case Kind::taskNotFound:
    case Kind::projectNotFound:
    case Kind::labelNotFound:
    case Kind::attachmentNotFound:
    case Kind::relationNotFound:
    case Kind::commentNotFound:
        // A missing relation counts as a missing record, even when both tasks exist.
        return 404;
    case Kind::emptyTitle:
    case Kind::identifierTooLong:
    case Kind::duplicateIdentifier:
    case Kind::projectCycle:
    case Kind::selfRelation:
    case Kind::emptyComment:
        // A duplicate identifier is treated as bad input, so it gives 400 and not 409.
        return 400;
    case Kind::archivedProject:
    case Kind::bucketsUnavailable:
        return 412;
    }
    // Reached only by a value outside the cases above.
    return std::nullopt;
}
