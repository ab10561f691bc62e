/*
 * Declares the error type that the workspace operations throw when they refuse something. The kind
 * is its only own state: text, status, equality and hash are all derived from it. Code that throws
 * goes through the named factories, and code that catches can branch on the kind, show the text or
 * pass the status on.
 */
#pragma once

#include "Core/KovraError.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// Every refusal of the local workspace store. The status follows one rule: 404 for a record that does not
// exist, 400 for input that breaks a rule, 412 for what the state of the workspace forbids, none for the
// workspace as a whole.
class LocalStoreError : public KovraError, public StatusCarryingError
{
public:
    // A new kind needs a text in `messageFor` and a status in `statusFor`.
    enum class Kind {
        notOpen,
        noWorkspaceLocation,
        unreadableWorkspace,
        taskNotFound,
        projectNotFound,
        labelNotFound,
        attachmentNotFound,
        relationNotFound,
        emptyTitle,
        identifierTooLong,
        duplicateIdentifier,
        projectCycle,
        archivedProject,
        selfRelation,
        bucketsUnavailable,
        commentNotFound,
        emptyComment,
    };

    // Explicit, so that a bare `Kind` never turns into an error unnoticed.
    explicit LocalStoreError(Kind kind);

    // Each factory returns a fresh error, so its text is translated at the moment of the call.
    static LocalStoreError notOpen() { return LocalStoreError(Kind::notOpen); }
    static LocalStoreError noWorkspaceLocation() { return LocalStoreError(Kind::noWorkspaceLocation); }
    static LocalStoreError unreadableWorkspace() { return LocalStoreError(Kind::unreadableWorkspace); }
    static LocalStoreError taskNotFound() { return LocalStoreError(Kind::taskNotFound); }
    static LocalStoreError projectNotFound() { return LocalStoreError(Kind::projectNotFound); }
    static LocalStoreError labelNotFound() { return LocalStoreError(Kind::labelNotFound); }
    static LocalStoreError attachmentNotFound() { return LocalStoreError(Kind::attachmentNotFound); }
    static LocalStoreError relationNotFound() { return LocalStoreError(Kind::relationNotFound); }
    static LocalStoreError emptyTitle() { return LocalStoreError(Kind::emptyTitle); }
    static LocalStoreError identifierTooLong() { return LocalStoreError(Kind::identifierTooLong); }
    static LocalStoreError duplicateIdentifier() { return LocalStoreError(Kind::duplicateIdentifier); }
    static LocalStoreError projectCycle() { return LocalStoreError(Kind::projectCycle); }
    static LocalStoreError archivedProject() { return LocalStoreError(Kind::archivedProject); }
    static LocalStoreError selfRelation() { return LocalStoreError(Kind::selfRelation); }
    static LocalStoreError bucketsUnavailable() { return LocalStoreError(Kind::bucketsUnavailable); }
    static LocalStoreError commentNotFound() { return LocalStoreError(Kind::commentNotFound); }
    static LocalStoreError emptyComment() { return LocalStoreError(Kind::emptyComment); }

    Kind kind() const { return m_kind; }
    // The same text as `message()`.
    QString errorDescription() const { return message(); }
    std::optional<qint64> statusCode() const override;

    // Static, so that text and status of a kind can be had without making an error.
    static QString messageFor(Kind kind);
    static std::optional<qint64> statusFor(Kind kind);

    // The text is left out: two errors of one kind are equal even when they were made under
    // different languages.
    bool operator==(const LocalStoreError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

// Must look at the same data as `operator==`, the kind alone, so that equal errors have equal
// hashes in a `QSet` or `QHash`.
inline size_t qHash(const LocalStoreError& error, size_t seed = 0)
{
    return qHash(int(error.kind()), seed);
}
