#pragma once

// One run of the real program over a local workspace in a temporary folder, for the end-to-end tests.

#include "../UI/UITesting.h"
#include "FakeDayChangeSource.h"
#include "FakeHotKeySystem.h"
#include "FakeLauncherBadge.h"
#include "SessionFakes.h"

#include "App/KovraApplication.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/SessionErrorPresenter.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <memory>

// The stored task with `id` in the workspace file under `folder`, or an empty object.
inline QJsonObject storedTask(const QString& folder, qint64 id)
{
    QDirIterator files(folder, {QStringLiteral("workspace.json")}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray tasks = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("tasks")).toArray();
    for (const QJsonValue& stored : tasks) {
        const QJsonObject task = stored.toObject().value(QStringLiteral("task")).toObject();
        if (task.value(QStringLiteral("id")).toInteger() == id)
            return task;
    }
    return {};
}

// Noon today: every run sees the same sections.
inline Instant noon()
{
    return Instant::fromDateTime(QDateTime(QDate::currentDate(), QTime(12, 0), QTimeZone::utc()));
}

// The program over the local workspace in `folder`, its user defaults in the folder's settings file, opened afresh
// by each run; no reminders unless `adjust` asks for them, and error alerts noted in `errors`.
struct LocalProgramRun
{
    std::shared_ptr<QSettings> defaults;
    QString workspace;
    QStringList errors;
    bool quitAsked = false;
    std::unique_ptr<KovraApplication> app;

    // `adjust` changes the parts before the program is made.
    explicit LocalProgramRun(const QTemporaryDir& folder,
                             const std::function<void(KovraApplication::Parts&)>& adjust = {})
        : defaults(UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json"))))
        , workspace(folder.filePath(QStringLiteral("Kovra")))
    {
        defaults->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        KovraApplication::Parts parts;
        parts.defaults = defaults;
        parts.tokenStore = std::make_shared<KeychainTokenStore>(std::make_shared<InMemoryKeychain>());
        parts.workspaceDirectory = [path = workspace] { return std::optional<QString>(path); };
        auto path = std::make_shared<FakeNetworkPathSource>();
        parts.networkPathSource = [path] { return path; };
        parts.activation = std::make_shared<FakeAppActivation>();
        parts.dayChanges = std::make_shared<FakeDayChangeSource>();
        parts.badge = std::make_shared<FakeLauncherBadge>();
        parts.hotKeySystem = std::make_shared<FakeHotKeySystem>();
        parts.clock = [] { return noon(); };
        parts.makeErrorPresenter = [this](AppSession& session) {
            return std::unique_ptr<QObject>(std::make_unique<SessionErrorPresenter>(
                std::make_unique<SessionErrorModel>(&session), recordingAlerts()));
        };
        parts.quit = [this] { quitAsked = true; };
        parts.makeNotificationCenter = [] { return std::shared_ptr<NotificationCenterClient>(); };
        if (adjust)
            adjust(parts);
        app = std::make_unique<KovraApplication>(std::move(parts));
    }
    // Quits as the program does: once the saves and the workspace's file work have finished.
    ~LocalProgramRun()
    {
        app->requestQuit();
        if (!QTest::qWaitFor([this] { return quitAsked; }, 10000))
            qWarning("the file work did not finish");
        // The store's last answers reach their callers before the program goes, as the event loop would let them
        // after the quit.
        if (!QTest::qWaitFor([this] { return session().mutatingTaskIDs().isEmpty(); }, 10000))
            qWarning("a change of a task did not finish");
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Work still waiting when the session went (a detail read, say) ends in the event loop and lets the store
        // go; the store's lock goes with it.
        if (!QTest::qWaitFor([this] { return !QFile::exists(workspace + QStringLiteral("/kovra.lock")); }, 10000))
            qWarning("the workspace was not released");
        defaults->sync();
    }

    // The error alerts, noted as "title: message" and dismissed at once.
    std::shared_ptr<UITesting::ScriptedPresenter> recordingAlerts()
    {
        auto alerts = std::make_shared<UITesting::ScriptedPresenter>();
        alerts->script = [this](const ConfirmationRequest& request, const ConfirmationPresenter::Answer& answer) {
            errors.append(request.title + QStringLiteral(": ") + request.message);
            answer(false);
        };
        return alerts;
    }

    AppSession& session() const { return app->session(); }
    MainWindow& window() const { return app->mainWindow(); }

    // Shows the window and waits for the workspace to be open.
    bool open()
    {
        window().resize(1000, 800);
        window().show();
        return QTest::qWaitForWindowExposed(&window()) &&
               QTest::qWaitFor([this] { return session().phase() == SessionPhase::signedIn; }) &&
               QTest::qWaitFor([this] { return !session().writableProjectIDs().isEmpty(); });
    }
};
