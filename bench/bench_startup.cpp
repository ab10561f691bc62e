// The program itself, started afresh on a local workspace of 10,000 and of 50,000 tasks: from exec to the first paint
// of All Tasks with its date sections (the program ends right there, asked by KOVRA_EXIT_AFTER_FIRST_LIST_PAINT),
// offscreen, on its own session bus and in a fresh home that holds the workspace. Its floor, taken in turn with it:
// a fresh process that reads and parses the same file with simdjson plus a bare Qt Widgets process that sets up what
// the program links (network, session bus, collator, keychain, ICU) and shows a list view of as many strings. Beside
// the time, the program's resident memory a second after that paint (VmRSS) and its peak (VmHWM), against the bare
// list process's a second after its paint plus twice the file's size.
#include "Floors.h"
#include "WorkspaceGenerator.h"

#include "Core/JSONCoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// One run of a process up to its report line.
struct Run
{
    double ms = 0;
    double rssMB = 0;
    double hwmMB = 0;
};

// The workspace document of `count` tasks, made once per size.
const QByteArray& document(int count)
{
    static std::map<int, QByteArray> made;
    auto found = made.find(count);
    if (found == made.end())
        found = made.emplace(count, JSONCoding::encode(TaskGenerator::workspace(count))).first;
    return found->second;
}

// A fresh home: the settings that choose the local workspace, and the workspace file where the program looks.
struct Home
{
    QTemporaryDir dir;
    QString workspaceFile;

    explicit Home(const QByteArray& bytes)
        : workspaceFile(write(dir.path(), bytes))
    {}

    // Writes the home into `path`, for a home kept to profile the program in.
    static QString write(const QString& path, const QByteArray& bytes)
    {
        const QDir home(path);
        home.mkpath(QStringLiteral(".config/Kovra"));
        home.mkpath(QStringLiteral(".local/share/Kovra"));
        QFile settings(home.filePath(QStringLiteral(".config/Kovra/Kovra.json")));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(R"({"workspaceMode": "local"})") < 0)
            std::abort();
        const QString workspaceFile =
            home.filePath(QStringLiteral(".local/share/Kovra/") + LocalStoreCore::workspaceFileName);
        QFile file(workspaceFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        return workspaceFile;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORMTHEME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KOVRA_EXIT_AFTER_FIRST_LIST_PAINT"), QStringLiteral("1"));
        return env;
    }
};

// Starts `program` and waits for its line "`marker` <VmRSS kB> <VmHWM kB>"; the time is from the start to that line.
// With `settled`, the memory is that of the later line so named.
std::optional<Run> runUntil(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                            const QByteArray& marker, const QByteArray& settled = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    QByteArray out;
    std::optional<Run> run;
    bool done = false;
    while (!done && process.waitForReadyRead(60000)) {
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        out += process.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() != 3)
                continue;
            if (!run && parts[0] == marker) {
                run = Run{ms, parts[1].toDouble() / 1024, parts[2].toDouble() / 1024};
                done = settled.isEmpty();
            } else if (run && !settled.isEmpty() && parts[0] == settled) {
                run->rssMB = parts[1].toDouble() / 1024;
                run->hwmMB = parts[2].toDouble() / 1024;
                done = true;
            }
        }
    }
    if (run && !done)
        run.reset();
    if (!process.waitForFinished(30000))
        process.kill();
    if (!run)
        std::fprintf(stderr, "%s: no report\n%s\n", qPrintable(program), process.readAllStandardError().constData());
    return run;
}

using Floors::median;

void BM_StartToFirstSectionedList(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray& bytes = document(count);
    const QString dbusRunSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (dbusRunSession.isEmpty()) {
        state.SkipWithError("dbus-run-session is not installed");
        return;
    }
    std::vector<double> floorMs, ownMs, ownRss, ownHwm, listRss;
    for (auto _ : state) {
        const Home home(bytes);
        const QProcessEnvironment env = home.environment();
        const std::optional<Run> parsed =
            runUntil(QStringLiteral(KOVRA_STARTUP_FLOOR_PARSE), {home.workspaceFile}, env, "parsed");
        const std::optional<Run> listed = runUntil(
            dbusRunSession, {QStringLiteral("--"), QStringLiteral(KOVRA_STARTUP_FLOOR_LIST), QString::number(count)},
            env, "first-list-paint", "settled");
        const Home fresh(bytes);
        const std::optional<Run> own = runUntil(dbusRunSession, {QStringLiteral("--"), QStringLiteral(KOVRA_PROGRAM)},
                                                fresh.environment(), "first-list-paint", "settled");
        if (!parsed || !listed || !own) {
            state.SkipWithError("a process did not report");
            return;
        }
        floorMs.push_back(parsed->ms + listed->ms);
        ownMs.push_back(own->ms);
        ownRss.push_back(own->rssMB);
        ownHwm.push_back(own->hwmMB);
        listRss.push_back(listed->rssMB);
        state.SetIterationTime(own->ms / 1000);
    }
    const double fileMB = double(bytes.size()) / (1024 * 1024);
    const double memoryFloor = median(listRss) + 2 * fileMB;
    state.counters["floor_ms"] = median(floorMs);
    state.counters["own_ms"] = median(ownMs);
    state.counters["x_floor"] = median(ownMs) / median(floorMs);
    state.counters["file_MB"] = fileMB;
    state.counters["rss_MB"] = median(ownRss);
    state.counters["hwm_MB"] = median(ownHwm);
    state.counters["mem_floor_MB"] = memoryFloor;
    state.counters["x_rss"] = median(ownRss) / memoryFloor;
    state.counters["x_hwm"] = median(ownHwm) / memoryFloor;
    // Each task's share above the floor: the memory the program adds per task.
    state.counters["KB_per_task"] = (median(ownRss) - median(listRss)) * 1024 / count;
}
BENCHMARK(BM_StartToFirstSectionedList)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // KOVRA_STARTUP_HOME=<folder> [KOVRA_STARTUP_TASKS=<count>] writes such a home there, kept, and runs nothing.
    const QString keptHome = qEnvironmentVariable("KOVRA_STARTUP_HOME");
    if (!keptHome.isEmpty()) {
        const int count = qEnvironmentVariableIsSet("KOVRA_STARTUP_TASKS")
                              ? qEnvironmentVariableIntValue("KOVRA_STARTUP_TASKS")
                              : 10000;
        QDir().mkpath(keptHome);
        Home::write(keptHome, document(count));
        return 0;
    }
    return Floors::runAll(argc, argv);
}
