#pragma once

#include "Session/KeychainTokenStore.h"

// The desktop keyring's items (the Secret Service on Linux) through QtKeychain. Values are stored as text; a
// stored value that is not UTF-8 reads as invalid data. QtKeychain's plain-file fallback stays off, so a secret
// never lands in a settings file: without a keyring service every operation fails instead.
class SecItemKeychain : public KeychainBackend
{
public:
    // What every operation says when nothing answers for the keyring: the sign-in shows it as its failure.
    static const QString noKeyringServiceMessage;

    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<void> write(QString value, QString service, QString account) override;
    QCoro::Task<void> deleteItem(QString service, QString account) override;
};
