/*
 * Ties one session to the desktop: a global chord that toggles the quick-entry panel, a count on
 * the launcher badge, and the session's calendar day. The constructor prepares only what is needed
 * before a session exists; configure then takes the session, fills in missing services and starts
 * the tracking. From there signals drive everything: a shortcut change renews the chord, while
 * task and day changes recount the badge. The session is not owned, so the badge and day handlers
 * check that it still exists.
 */
#include "App/AppDelegate.h"

#include "App/QuickEntryPanel.h"
#include "Platform/LauncherEntryBadge.h"
#include "Platform/SystemDayChangeSource.h"
#include "Platform/X11HotKeySystem.h"
#include "Session/UserDefaults.h"

AppDelegate::AppDelegate(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_hotKeyRenewal(this, [this] { registerHotKey(); })
    , m_badgeUpdate(this, [this] { trackDockBadge(); })
{
    // The three owned objects, in this order.
    if (m_parts.makeUpdates)
        m_updates = m_parts.makeUpdates();
    if (m_parts.makeNotificationHandler)
        m_notificationHandler = m_parts.makeNotificationHandler();
    // This must come before the shortcut settings are built, because they take the store.
    // configure later lends the same store to the panel's context if that has none.
    if (!m_parts.defaults)
        m_parts.defaults = UserDefaults::openStandard(m_parts.clock ? m_parts.clock() : systemClock()()).settings;
    m_hotkeySettings = std::make_unique<QuickEntryShortcutSettings>(m_parts.defaults);

    if (!m_parts.calendar)
        m_parts.calendar = [] { return Calendar::system(); };
    if (!m_parts.actionableCount)
        m_parts.actionableCount = [](const AppSession& session) { return session.actionableCount(); };
}

AppDelegate::~AppDelegate()
{
    // The delegate lives until the process ends; a test that lets one go takes its chord back too.
    if (m_hotKey)
        m_hotKey->unregister();
}

void AppDelegate::applicationWillFinishLaunching()
{
    if (m_notificationHandler)
        m_notificationHandler->becomeNotificationCenterDelegate();
}

void AppDelegate::configure(AppSession& session, OpenMainWindow openMainWindow)
{
    if (m_configured)
        return;
    // Set before any factory runs, so a factory that calls back into configure returns at once.
    m_configured = true;
    m_session = &session;
    if (m_parts.makeErrorPresenter)
        m_errorPresenter = m_parts.makeErrorPresenter(session);
    if (m_parts.makeQuickEntry) {
        m_quickEntry = m_parts.makeQuickEntry(session, std::move(openMainWindow));
    } else if (m_parts.context.appearance) {
        // Works on a copy, so the stored parts keep no pointer to the session.
        AppContext context = m_parts.context;
        context.session = &session;
        if (!context.defaults)
            context.defaults = m_parts.defaults;
        m_quickEntry = std::make_unique<QuickEntryPanel>(std::move(context), std::move(openMainWindow));
    }

    // The system's services are made only now: a delegate that is never configured grabs no key and watches
    // nothing.
    if (!m_parts.hotKeySystem)
        m_parts.hotKeySystem = std::make_shared<X11HotKeySystem>();
    // GlobalHotKey::create is given no system, so this has to be set before registerHotKey runs.
    GlobalHotKey::setSystem(m_parts.hotKeySystem);
    if (!m_parts.badge)
        m_parts.badge = std::make_shared<LauncherEntryBadge>();
    if (!m_parts.dayChanges)
        m_parts.dayChanges = std::make_shared<SystemDayChangeSource>();

    registerHotKey();
    observeHotkeySetting();
    observeDockBadge(session);
}

void AppDelegate::registerHotKey()
{
    // The old chord is given up before the new one is requested; both use the space key and differ
    // at most in their modifiers.
    if (m_hotKey) {
        m_hotKey->unregister();
        m_hotKey.reset();
    }
    const quint32 mask = GlobalHotKey::carbonModifiers(m_hotkeySettings->shortcut());
    QPointer<AppDelegate> self(this);
    m_hotKey = GlobalHotKey::create(GlobalHotKey::spaceKeyCode, mask, [self] {
        if (self)
            self->toggleQuickEntry();
    });
}

void AppDelegate::toggleQuickEntry()
{
    // The chord is registered even when no panel was made; pressing it then does nothing.
    if (!m_quickEntry)
        return;
    if (m_quickEntry->isPanelVisible())
        m_quickEntry->hidePanel();
    else
        m_quickEntry->present();
}

void AppDelegate::observeHotkeySetting()
{
    // The new shortcut isn't passed along: registerHotKey reads the setting when it runs, so after
    // several quick changes the last one counts.
    connect(m_hotkeySettings.get(), &QuickEntryShortcutSettings::shortcutChanged, this,
            [this] { m_hotKeyRenewal.request(); });
}

void AppDelegate::observeDockBadge(AppSession& session)
{
    // Each trigger is handled from the event loop, not from inside the watcher's own callback.
    m_dockBadgeConnections.append(connect(m_parts.dayChanges.get(), &DayChangeSource::calendarDayMayHaveChanged, this,
                                          &AppDelegate::renewCalendarDay, Qt::QueuedConnection));
    const auto queueBadgeUpdate = [this] { m_badgeUpdate.request(); };
    // The count reads the tasks and the calendar day.
    m_dockBadgeConnections.append(connect(&session, &AppSession::tasksChanged, this, queueBadgeUpdate));
    m_dockBadgeConnections.append(connect(&session, &AppSession::calendarDayChanged, this, queueBadgeUpdate));
    // Shows the first count at once, without waiting for a change.
    trackDockBadge();
}

void AppDelegate::trackDockBadge()
{
    if (!m_session)
        return;
    m_parts.badge->setCount(m_parts.actionableCount(*m_session));
}

void AppDelegate::renewCalendarDay()
{
    if (!m_session)
        return;
    const Instant now = m_parts.clock ? m_parts.clock() : m_session->now();
    // The calendar is fetched anew each time. Triggers at 09:30 and 17:00 on one day give the same
    // start of day.
    m_session->moveToDay(m_parts.calendar().startOfDay(now));
}
