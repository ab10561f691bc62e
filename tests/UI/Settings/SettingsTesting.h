#pragma once

// The settings objects of one run over a store in a temporary file, a fake reminder coordinator and a fake updater,
// for the settings form tests.

#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "Session/DiagnosticsSettings.h"
#include "Session/NotificationCoordinating.h"
#include "Session/NotificationSettings.h"
#include "Session/QuickEntryShortcutSettings.h"
#include "Session/UserDefaults.h"
#include "UI/Settings/SettingsSection.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Settings/SoftwareUpdates.h"
#include "UI/Shell/AppContext.h"

#include <QAbstractButton>
#include <QTemporaryDir>

#include <memory>

// Records what the form asks of the coordinator; the test decides what the coordinator stores.
class FakeCoordinator : public NotificationCoordinating
{
public:
    explicit FakeCoordinator(std::shared_ptr<QSettings> defaults)
        : m_settings(std::move(defaults))
    {}

    QCoro::Task<void> start(AppSession&, NotificationActionHandling*) override { co_return; }
    QCoro::Task<void> refreshOnForeground(AppSession&) override { co_return; }
    NotificationSettings* settings() const override { return &m_settings; }
    QCoro::Task<void> setEnabled(bool enabled, QPointer<AppSession> session) override
    {
        enabledCalls.append(enabled);
        sessions.append(session);
        co_return;
    }
    QCoro::Task<void> reconcileNow(QList<VikunjaTask> tasks) override
    {
        reconciled.append(tasks);
        co_return;
    }

    QList<bool> enabledCalls;
    QList<QPointer<AppSession>> sessions;
    QList<QList<VikunjaTask>> reconciled;

private:
    mutable NotificationSettings m_settings;
};

class FakeUpdater : public SoftwareUpdateController
{
public:
    bool automaticallyChecksForUpdates() const override { return checks; }
    void setAutomaticallyChecksForUpdates(bool value) override { checks = value; }
    void checkForUpdates() override { ++userChecks; }

    bool checks = false;
    int userChecks = 0;
};

struct SettingsObjects
{
    std::shared_ptr<QSettings> defaults;
    AppearanceSettings appearance;
    DiagnosticsSettings diagnostics;
    ConstellationSettings constellation;
    FakeCoordinator coordinator;
    QuickEntryShortcutSettings quickEntry;

    explicit SettingsObjects(std::shared_ptr<QSettings> store)
        : defaults(store)
        , appearance(store)
        , diagnostics(store)
        , constellation(store)
        , coordinator(store)
        , quickEntry(store)
    {}

    // Everything the settings window gets; the session is the caller's.
    AppContext context(AppSession* session, bool withCoordinator = true)
    {
        AppContext context;
        context.session = session;
        context.defaults = defaults;
        context.appearance = &appearance;
        context.diagnostics = &diagnostics;
        context.constellation = &constellation;
        context.notifications = coordinator.settings();
        context.quickEntryShortcut = &quickEntry;
        context.notificationCoordinator = withCoordinator ? &coordinator : nullptr;
        return context;
    }
};

// An updater with a controller whose switch the test reads.
inline std::unique_ptr<SoftwareUpdates> updatesWithController(FakeUpdater** updater)
{
    return std::make_unique<SoftwareUpdates>(QVariant(QStringLiteral("https://updates.example.com/kovra/feed.xml")),
                                             [updater] {
                                                 auto made = std::make_unique<FakeUpdater>();
                                                 *updater = made.get();
                                                 return made;
                                             });
}

inline SettingsSection* sectionNamed(const SettingsView& form, const QString& header)
{
    for (SettingsSection* section : form.sections())
        if (section->header() == header)
            return section;
    return nullptr;
}

// Whether a control shows in its section (the section itself need not be on screen).
inline bool showsIn(const QWidget* widget, const QWidget* section)
{
    return widget && widget->isVisibleTo(section);
}
