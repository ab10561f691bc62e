#include "Offline/OfflineStore.h"

#include <QCryptographicHash>

QString OfflineStore::key(const QUrl& serverURL, const QString& username)
{
    const QString text = (serverURL.toString(QUrl::FullyEncoded) + u'|' + username).toLower();
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}
