/*
 * Checks how SettingsModel passes on changes of an AppSession. Changes to connection details are
 * gathered and announced by one signal on a later turn of the event loop, whereas a change of mode
 * is announced within the setter's call. The session is changed through SessionTesting, signal
 * spies count the announcements, and the values are then read back from the model.
 */
#include "SessionTesting.h"
#include "UI/Settings/SettingsModel.h"

#include "Session/AppSession.h"
#include "SessionFakes.h"

#include <QSignalSpy>
#include <QtTest>

class SettingsModelTest : public QObject
{
    Q_OBJECT

private slots:
    void theConnectionChangesOncePerTurnAndTheModeAtOnce()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        SettingsModel presentation(&session);
        QSignalSpy connection(&presentation, &SettingsModel::connectionChanged);
        QSignalSpy mode(&presentation, &SettingsModel::modeChanged);

        SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com"));
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        SessionTesting::of(session).setApiVersion(APIVersion::v2);
        InstanceInfo info;
        info.version = QStringLiteral("v0.24.1");
        SessionTesting::of(session).setInstanceInfo(info);
        SessionTesting::of(session).setIsOffline(true);
        // The sixth change in a row without a turn of the event loop, so a signal for each one
        // would already show as a count of six. The two ids become the waiting count of 2.
        SessionTesting::of(session).setPendingSyncTaskIDs({-1, -2});
        QCOMPARE(connection.size(), 0);
        // Several turns instead of one, so that a second, late signal would be counted too.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(connection.size(), 1);
        const SettingsConnection shown = presentation.connection();
        QCOMPARE(shown.serverAddress, QStringLiteral("https://tasks.example.com"));
        QCOMPARE(shown.username, QStringLiteral("ada"));
        QCOMPARE(shown.apiVersion, APIVersion::v2);
        QCOMPARE(shown.serverVersion, QStringLiteral("v0.24.1"));
        QVERIFY(shown.isOffline);
        QCOMPARE(shown.waitingToSync, 2);

        SessionTesting::of(session).setMode(WorkspaceMode::local);
        QCOMPARE(mode.size(), 1);
        QCOMPARE(presentation.mode(), WorkspaceMode::local);
    }
};

QTEST_MAIN(SettingsModelTest)
#include "tst_settingsmodel.moc"
