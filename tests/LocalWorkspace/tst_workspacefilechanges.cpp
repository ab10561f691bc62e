#include "LocalStoreTesting.h"

#include "LocalWorkspace/LeaseWatch.h"
#include "LocalWorkspace/WorkspaceFile.h"

#include <QProcess>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LocalStoreTesting;

// Another program writing into "workspace.json" while the store keeps it: saves never copy its bytes, never crash
// on a file cut short, and always write what the store holds. The program runs a second time as a process in which
// no lease can be had, so that the saves that read the file into memory are tested too.

namespace {

constexpr const char* kWithoutLeasesFlag = "--without-leases";
constexpr int kTasks = 40;

WorkspaceSnapshot workspace()
{
    WorkspaceSnapshot s;
    s.projects.append(project(s.takeProjectID()));
    for (int i = 0; i < kTasks; ++i) {
        StoredTask stored = storedTask(s.takeTaskID(), 1, s.nextTaskIndex(1));
        stored.task.description = QStringLiteral("Notes \"%1\"\nand more").arg(i);
        s.tasks.append(stored);
    }
    s.comments.append(comment(s.takeCommentID(), 1));
    return s;
}

constexpr int kRecords = 1 + kTasks + 1;

QByteArray encoded(const WorkspaceSnapshot& snapshot)
{
    return JSONCoding::encode(snapshot);
}

// Every task's title changed, the length kept: the same records in the same places, other texts.
QByteArray retitled(QByteArray bytes)
{
    return bytes.replace("\"title\":\"Task ", "\"title\":\"Kast ");
}

// Writes `bytes` over the file in place (its inode kept, as `rsync --inplace` does), first cut short when asked, then
// sets its access and modification times back to what they were, as `cp -p`, `rsync -t` and `touch -r` do. Only its
// change time tells.
bool rewriteInPlace(const QString& path, const QByteArray& bytes, bool cutShortFirst)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat before = {};
    bool done = ::fstat(descriptor, &before) == 0;
    if (done && cutShortFirst)
        done = ::ftruncate(descriptor, before.st_size / 2) == 0;
    done = done && ::pwrite(descriptor, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    done = done && ::futimens(descriptor, times) == 0;
    ::close(descriptor);
    return done;
}

// Another program writing into the file in place, round after round until stopped: it cuts the file to half its
// length, writes it back as long with every task renamed, and sets its times back.
class InPlaceWriter
{
public:
    explicit InPlaceWriter(const QString& path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] { run(); })
    {}
    ~InPlaceWriter() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int rounds() const { return m_rounds; }

private:
    void run()
    {
        while (!m_stop) {
            const int descriptor = ::open(m_path.constData(), O_RDWR | O_CLOEXEC);
            if (descriptor < 0)
                continue;
            struct stat before = {};
            QByteArray bytes;
            if (::fstat(descriptor, &before) == 0 && before.st_size > 0) {
                bytes.resize(qsizetype(before.st_size));
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                if (::pread(descriptor, bytes.data(), size_t(bytes.size()), 0) == bytes.size() &&
                    ::ftruncate(descriptor, before.st_size / 2) == 0 &&
                    ::pwrite(descriptor, retitled(bytes).constData(), size_t(bytes.size()), 0) == bytes.size() &&
                    ::futimens(descriptor, times) == 0)
                    ++m_rounds;
            }
            ::close(descriptor);
        }
    }

    const QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rounds{0};
    std::thread m_thread;
};

QByteArray joined(const QList<QByteArrayView>& pieces)
{
    QByteArray whole;
    for (const QByteArrayView piece : pieces)
        whole.append(piece);
    return whole;
}

// Whether a read lease can be had on a file in `folder`.
bool leasesHold(const QString& folder)
{
    const QString probe = QDir(folder).filePath(QStringLiteral("lease probe"));
    if (!writeFile(probe, "x"))
        return false;
    const int descriptor = ::open(QFile::encodeName(probe).constData(), O_RDONLY | O_CLOEXEC);
    const bool held = descriptor >= 0 && LeaseWatch::hold(descriptor, [] {}) == LeaseWatch::Outcome::held;
    if (held)
        LeaseWatch::drop(descriptor);
    if (descriptor >= 0)
        ::close(descriptor);
    QFile::remove(probe);
    return held;
}

// Whether a change made now is stamped later than the file's last change. Before multigrain timestamps the kernel
// stamps changes by its clock tick, so a change within the tick of the last one leaves the file's stamp as it was.
bool fileClockPassed(const QString& path, const QString& probe)
{
    struct stat file = {};
    struct stat now = {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0 || !writeFile(probe, "x") ||
        ::stat(QFile::encodeName(probe).constData(), &now) != 0)
        return false;
    return std::pair(now.st_ctim.tv_sec, now.st_ctim.tv_nsec) > std::pair(file.st_ctim.tv_sec, file.st_ctim.tv_nsec);
}

} // namespace

class TestWorkspaceFileChanges : public QObject, private WorkspaceFolder
{
    Q_OBJECT

public:
    explicit TestWorkspaceFileChanges(bool withoutLeases)
        : m_withoutLeases(withoutLeases)
    {}

private:
    bool m_withoutLeases = false;
    bool m_leases = false;

private slots:
    void initTestCase()
    {
        QVERIFY(isValid());
        m_leases = leasesHold(scratchPath({}));
        // The second run must really have none, or it tests nothing the first does not.
        if (m_withoutLeases)
            QVERIFY(!m_leases);
    }

    void init() { removeFolder(); }

    void aFileRewrittenInPlaceIsNotCopiedFrom_data()
    {
        QTest::addColumn<bool>("afterASave");
        QTest::addColumn<bool>("cutShortFirst");
        QTest::newRow("after the open") << false << false;
        QTest::newRow("after a save") << true << false;
        QTest::newRow("after a save, cut short first") << true << true;
    }

    // Written over in place at its length, its times set back: the next save writes what the store holds.
    void aFileRewrittenInPlaceIsNotCopiedFrom()
    {
        QFETCH(bool, afterASave);
        QFETCH(bool, cutShortFirst);
        QVERIFY(prepare(workspace()));
        LocalStoreCore core(folder());
        core.open();
        if (afterASave)
            core.mutatingSnapshot([](WorkspaceSnapshot& s) { s.tasks[1].edit().task.priority = 2; });
        QCOMPARE(core.copyableRecords(), kRecords);

        const auto before = WorkspaceFile::stampOf(workspaceFile());
        QVERIFY(before);
        // Without a lease, the change is told by the file's stamp: made within the clock tick of the last change,
        // it would not be.
        if (!m_leases)
            QTRY_VERIFY(fileClockPassed(workspaceFile(), scratchPath(QStringLiteral("clock probe"))));
        const QByteArray other = retitled(readFile(workspaceFile()));
        QVERIFY(other != readFile(workspaceFile()));
        QVERIFY(rewriteInPlace(workspaceFile(), other, cutShortFirst));
        const auto after = WorkspaceFile::stampOf(workspaceFile());
        QVERIFY(after);
        QCOMPARE(after->inode, before->inode);
        QCOMPARE(after->size, before->size);
        QCOMPARE(std::pair(after->seconds, after->nanoseconds), std::pair(before->seconds, before->nanoseconds));

        core.mutatingSnapshot([](WorkspaceSnapshot& s) { s.tasks[2].edit().task.done = true; });
        const QByteArray written = readFile(workspaceFile());
        QCOMPARE(written, encoded(JSONCoding::decode<WorkspaceSnapshot>(encoded(core.snapshot()))));
        QVERIFY(!written.contains("Kast"));
        // What this save wrote is copied from again.
        QCOMPARE(core.copyableRecords(), kRecords);
    }

    // A file cut short after a save composed its document from it: the document is still whole, and the program
    // that cut it waits (where a lease holds it) until the save lets the file go.
    void aFileCutShortWhileASaveCopiesFromIt()
    {
        const WorkspaceSnapshot original = workspace();
        QVERIFY(prepare(original));
        const QString path = workspaceFile();
        const auto stamp = WorkspaceFile::stampOf(path);
        WorkspaceFile file;
        file.read(path, stamp, readFile(path), original);
        QCOMPARE(file.copyableRecords(), kRecords);

        WorkspaceSnapshot working = original;
        working.tasks[3].edit().task.title = QStringLiteral("changed");
        WorkspaceFile::Layout layout;
        std::optional<WorkspaceFile::Document> document(file.compose(working, original, path, layout));
        std::atomic<bool> cut{false};
        std::thread cutter;
        if (m_leases) {
            // Cut from elsewhere: here it would wait for itself.
            cutter = std::thread([&] { cut = QFile::resize(path, 10); });
        } else {
            cut = QFile::resize(path, 10);
        }
        const QByteArray composed = joined(document->pieces());
        document.reset();
        if (cutter.joinable())
            cutter.join();
        QVERIFY(cut);
        QCOMPARE(QFileInfo(path).size(), 10);
        QCOMPARE(composed, encoded(working));
        // The lease told of the change.
        if (m_leases)
            QCOMPARE(file.copyableRecords(), 0);
    }

    // Another program writes into the file round after round while the store saves: no save fails or crashes, and
    // once it stops the file holds what the store holds.
    void writtenIntoWhileTheStoreSaves()
    {
        if (!m_leases)
            QSKIP("Without a lease, a change within the file system's clock tick after a save is not seen");
        QVERIFY(prepare(workspace()));
        LocalStoreCore core(folder());
        core.open();
        InPlaceWriter writer(workspaceFile());
        for (int save = 0; save < 60 || writer.rounds() < 30; ++save) {
            core.mutatingSnapshot(
                [save](WorkspaceSnapshot& s) { s.tasks[save % kTasks].edit().task.priority = save % 5; });
        }
        writer.stop();

        core.mutatingSnapshot([](WorkspaceSnapshot& s) { s.tasks[0].edit().task.done = true; });
        const QByteArray written = readFile(workspaceFile());
        QCOMPARE(written, encoded(JSONCoding::decode<WorkspaceSnapshot>(encoded(core.snapshot()))));
        QVERIFY(!written.contains("Kast"));
        LocalStoreCore reopened(folder());
        reopened.open();
        QCOMPARE(reopened.snapshot(), core.snapshot());
    }

    // The same, in a process where no lease can be had.
    void withoutLeases()
    {
        if (m_withoutLeases)
            QSKIP("This is the run without leases");
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWithoutLeasesFlag)});
        QVERIFY(run.waitForStarted(60000));
        QVERIFY(run.waitForFinished(240000));
        const QByteArray output = run.readAll();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
    }
};

int main(int argc, char** argv)
{
    const bool withoutLeases = argc == 2 && qstrcmp(argv[1], kWithoutLeasesFlag) == 0;
    if (withoutLeases) {
        // Another part of the process has taken the signal the lease watch uses, so no lease can be had.
        struct sigaction ignored = {};
        ignored.sa_handler = SIG_IGN;
        ::sigaction(SIGRTMIN + 5, &ignored, nullptr);
        argc = 1;
    }
    QCoreApplication app(argc, argv);
    TestWorkspaceFileChanges test(withoutLeases);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workspacefilechanges.moc"
