#pragma once

#include <QString>
#include <QUrl>

// The cached workspace and the outbox of changes, kept per server account.
class OfflineStore
{
public:
    // The account key: lower-case hex SHA-256 of the lower-cased "<server URL>|<user name>". It names the
    // account's files and identifies the account elsewhere; addresses differing only in case give one key.
    static QString key(const QUrl& serverURL, const QString& username);
};
