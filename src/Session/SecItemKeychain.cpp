#include "Session/SecItemKeychain.h"

#include <QStringDecoder>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

const QString SecItemKeychain::noKeyringServiceMessage = QStringLiteral(
    "Signing in to a server keeps its token in the desktop’s keyring (the Secret Service, as GNOME Keyring or KWallet "
    "provide it), and no keyring answers. Start one and sign in again, or use Kovra without a server.");

namespace {

// A job deletes itself once finished unless told not to; this one is read after `finished`, then released.
struct JobDeleter
{
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <class Job> using JobPointer = std::unique_ptr<Job, JobDeleter>;

template <class Job> JobPointer<Job> makeJob(const QString& service, const QString& account)
{
    JobPointer<Job> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

QCoro::Task<void> run(QKeychain::Job* job)
{
    // Listen before starting, so that a job that ends at once is not missed.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

// Whether the failure only says that nothing answers for the keyring: no backend at all, no session bus, or a bus
// on which no Secret Service runs or can be started. QtKeychain passes the bus's own words on, or none.
bool isNoKeyringService(const QKeychain::Job& job)
{
    const QString text = job.errorString();
    return job.error() == QKeychain::NoBackendAvailable || text == QLatin1String("Unknown error") ||
           text.contains(QLatin1String("not provided by any .service files")) ||
           text.startsWith(QLatin1String("Could not connect"));
}

KeychainError failure(const QKeychain::Job& job)
{
    if (isNoKeyringService(job))
        return KeychainError::status(qint32(job.error()), SecItemKeychain::noKeyringServiceMessage);
    return KeychainError::status(qint32(job.error()), job.errorString());
}

} // namespace

QCoro::Task<std::optional<QString>> SecItemKeychain::read(QString service, QString account)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw failure(*job);

    const QByteArray bytes = job->binaryData();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw KeychainError::invalidData();
    co_return text;
}

QCoro::Task<void> SecItemKeychain::write(QString value, QString service, QString account)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw failure(*job);
}

QCoro::Task<void> SecItemKeychain::deleteItem(QString service, QString account)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure(*job);
}
