#include "LocalWorkspace/WorkspaceTextFile.h"

#include "Core/FileSystemError.h"
#include "Core/JSONCoding.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tells the files under a lease when another program opens one to write: the kernel sends a signal naming the
// descriptor, the handler passes it through a pipe, and a thread of its own copies that file and gives the lease up.
class LeaseWatch
{
public:
    // None when the signal, the pipe or the thread cannot be had.
    static LeaseWatch* instance()
    {
        static LeaseWatch* watch = [] {
            auto* made = new LeaseWatch;
            if (!made->start()) {
                delete made;
                return static_cast<LeaseWatch*>(nullptr);
            }
            return made;
        }();
        return watch;
    }

    // Leases `descriptor` for `file`; false when no lease can be had on it.
    bool hold(int descriptor, const WorkspaceTextFile* file)
    {
        const std::lock_guard lock(m_mutex);
        if (::fcntl(descriptor, F_SETSIG, m_signal) != 0 || ::fcntl(descriptor, F_SETLEASE, F_RDLCK) != 0)
            return false;
        m_files[descriptor] = file;
        return true;
    }

    // Before `descriptor` is closed: no copy for it is started from here on, and none is under way.
    void drop(int descriptor)
    {
        const std::lock_guard lock(m_mutex);
        m_files.erase(descriptor);
    }

private:
    bool start()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        s_writeEnd = ends[1];
        m_readEnd = ends[0];
        m_signal = SIGRTMIN + 5;
        struct sigaction existing = {};
        if (m_signal > SIGRTMAX || ::sigaction(m_signal, nullptr, &existing) != 0 ||
            existing.sa_handler != SIG_DFL) {
            return false;
        }
        struct sigaction action = {};
        action.sa_sigaction = &LeaseWatch::onBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(m_signal, &action, nullptr) != 0)
            return false;
        std::thread([this] { run(); }).detach();
        return true;
    }

    static void onBreak(int, siginfo_t* info, void*)
    {
        const int saved = errno;
        const int descriptor = info->si_fd;
        [[maybe_unused]] const ssize_t written = ::write(s_writeEnd, &descriptor, sizeof descriptor);
        errno = saved;
    }

    void run()
    {
        for (;;) {
            int descriptor = -1;
            const ssize_t got = ::read(m_readEnd, &descriptor, sizeof descriptor);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != sizeof descriptor)
                return;
            const std::lock_guard lock(m_mutex);
            const auto found = m_files.find(descriptor);
            if (found != m_files.end()) {
                found->second->copyBeforeChange();
                ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
                m_files.erase(found);
            }
        }
    }

    static inline int s_writeEnd = -1;
    int m_readEnd = -1;
    int m_signal = 0;
    std::mutex m_mutex;
    std::unordered_map<int, const WorkspaceTextFile*> m_files;
};

bool readAt(int descriptor, char* into, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t got = ::pread(descriptor, into, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        length -= got;
        offset += got;
    }
    return true;
}

} // namespace

const WorkspaceTextFile* WorkspaceTextFile::open(const QString& path, const WorkspaceFile::Stamp& stamp)
{
    LeaseWatch* watch = LeaseWatch::instance();
    if (!watch)
        return nullptr;
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return nullptr;
    auto* file = new WorkspaceTextFile(path, descriptor);
    file->retain();
    // Leased first, then compared: a change before the lease shows in the file's stamp, none can follow it.
    struct stat status = {};
    const bool same = watch->hold(descriptor, file) && ::fstat(descriptor, &status) == 0 &&
                      WorkspaceFile::Stamp{qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                                           qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)} == stamp;
    if (!same) {
        file->release();
        return nullptr;
    }
    return file;
}

WorkspaceTextFile::WorkspaceTextFile(QString path, int descriptor)
    : m_path(std::move(path))
    , m_descriptor(descriptor)
{}

WorkspaceTextFile::~WorkspaceTextFile()
{
    if (LeaseWatch* watch = LeaseWatch::instance())
        watch->drop(m_descriptor);
    ::close(m_descriptor);
}

void WorkspaceTextFile::readFrom(const QByteArray* document) const
{
    m_document.store(document, std::memory_order_release);
}

void WorkspaceTextFile::copyBeforeChange() const
{
    struct stat status = {};
    QByteArray copy;
    if (::fstat(m_descriptor, &status) == 0) {
        copy.resize(qsizetype(status.st_size));
        if (!readAt(m_descriptor, copy.data(), copy.size(), 0))
            copy.clear();
    }
    if (copy.isEmpty())
        qWarning("The workspace file could not be copied before another program changed it");
    const std::lock_guard lock(m_copyMutex);
    m_copy = std::move(copy);
    m_copied = true;
}

bool WorkspaceTextFile::isLeased() const
{
    const std::lock_guard lock(m_copyMutex);
    return !m_copied;
}

bool WorkspaceTextFile::readStored(const Utf8Text::Place& place, QByteArray& stored) const
{
    const qint64 length = place.storedLength;
    const auto fromMemory = [&](const QByteArray& bytes) {
        if (place.offset < 0 || place.offset + length > bytes.size())
            return false;
        stored.append(bytes.constData() + place.offset, length);
        return true;
    };
    if (const QByteArray* document = m_document.load(std::memory_order_acquire))
        return fromMemory(*document);
    {
        const std::lock_guard lock(m_copyMutex);
        if (m_copied)
            return fromMemory(m_copy);
    }
    const qsizetype start = stored.size();
    stored.resize(start + length);
    if (!readAt(m_descriptor, stored.data() + start, length, place.offset)) {
        stored.resize(start);
        return false;
    }
    return true;
}

bool WorkspaceTextFile::load(const Utf8Text::Place& place, std::string& text) const
{
    QByteArray stored;
    if (!readStored(place, stored) ||
        !JSONCoding::unescapeWritten(std::string_view(stored.constData(), size_t(stored.size())), text)) {
        qWarning("A task's description could not be read again from the workspace file");
        return false;
    }
    return true;
}

void WorkspaceTextFile::appendStored(const Utf8Text::Place& place, QByteArray& out) const
{
    const qsizetype start = out.size();
    bool read = readStored(place, out);
    // What was read from the document in memory was checked as it was decoded; from the file, it is checked here.
    if (read && !m_document.load(std::memory_order_acquire)) {
        thread_local std::string text;
        const std::string_view stored(out.constData() + start, size_t(out.size() - start));
        read = JSONCoding::unescapeWritten(stored, text) && place.matches(text);
    }
    if (!read) {
        out.resize(start);
        throw FileSystemError(FileSystemError::Operation::read, m_path,
                              QStringLiteral("A task's description is no longer as it was read"));
    }
}
