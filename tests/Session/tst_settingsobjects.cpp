/*
 * Checks the settings objects against real QSettings stores in a temporary folder, with no window
 * or user profile involved. A test usually seeds the store, builds a settings object over it, then
 * compares three things: the getter, the change signal count and what the store holds afterwards.
 * Reading must leave the store as it was, and a setter may write only when the effective value
 * differs. The store is replaced before every test and data row, while error reporting is
 * process-wide and has to be reset after each one.
 */
#include "Diagnostics/ErrorReporting.h"
#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "Session/DiagnosticsSettings.h"
#include "Session/NotificationSettings.h"
#include "Session/StoredSetting.h"
#include "Session/UserDefaults.h"

#include "ClientTesting.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using ClientTesting::RecordingReporter;

// The data table for canDeliver carries this enumeration as a column, and QTest keeps column
// values by metatype, so the type has to be declared before the table uses it.
Q_DECLARE_METATYPE(NotificationAuthorizationStatus)

class TestSettingsObjects : public QObject
{
    Q_OBJECT

private:
    // Holds every store file the tests create; the folder goes away together with the test object.
    QTemporaryDir m_folder;
    // Shared, because several settings objects in one test may sit on the same store. init()
    // replaces it, so a test must not expect keys from an earlier one.
    std::shared_ptr<QSettings> m_defaults;

    // Each call opens a file name not used before in this run: the first gives defaults-1.json,
    // the next defaults-2.json. Tests call it again when they need a second store that shares
    // nothing with m_defaults.
    std::shared_ptr<QSettings> freshDefaults()
    {
        // Static, so the number goes on rising across tests. Starting over at 1 would reopen a
        // file that already holds another test's keys.
        static int counter = 0;
        return UserDefaults::openFile(m_folder.filePath(QStringLiteral("defaults-%1.json").arg(++counter)));
    }

private slots:
    // QTest calls this before each data row as well as before each plain test, so rows of one
    // table cannot see each other's writes.
    void init() { m_defaults = freshDefaults(); }
    void cleanup()
    {
        // The switch, the client and the endpoint belong to no object here, so nothing would reset
        // them when a test ends. Left alone, a recorder from one test would go on counting in the
        // next.
        ErrorReporting::applyEnabled(false);
        ErrorReporting::setClient(nullptr);
        ErrorReporting::Testing::setEndpoint(std::nullopt);
    }

    void zoomNormalisation_data();
    void zoomNormalisation();
    void freshStoreHasTheDefaultAppearance();
    void storedZoomIsNormalisedButNotWrittenBack_data();
    void storedZoomIsNormalisedButNotWrittenBack();
    void zoomIsWrittenOnlyWhenItChanges();
    void textSizeRawValuesAndTitles();
    void unknownStoredTextSizeReadsAsSystem();
    void defaultAppearanceNeedsBothDefaults();

    void diagnosticsReadsWithoutStarting();
    void switchingReportsOnStoresTheChoiceAndTheOffer();

    void constellationReadsStoredValue_data();
    void constellationReadsStoredValue();
    void constellationWritesOnlyRealChanges();
    void notificationSwitchesStartOffAndWriteOnlyRealChanges();
    void canDeliverNeedsSwitchAndPermission_data();
    void canDeliverNeedsSwitchAndPermission();
    void storedSettingTypedReadAndSharedAnnouncement();
};

void TestSettingsObjects::zoomNormalisation_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    const double infinity = std::numeric_limits<double>::infinity();
    // Values snap to the nearest multiple of 0.05: 1.02 is 0.02 from 1.00 and 0.03 from 1.05, so
    // it goes down, while 1.03 goes up.
    QTest::newRow("1.02") << 1.02 << 1.0;
    QTest::newRow("1.03") << 1.03 << 1.05;
    QTest::newRow("0.76") << 0.76 << 0.75;
    QTest::newRow("0.75") << 0.75 << 0.75;
    // Below the range the result is the lower bound 0.75; above it, as with 1.6 and 3.0, the upper
    // bound 1.5.
    QTest::newRow("0.5") << 0.5 << 0.75;
    QTest::newRow("1.6") << 1.6 << 1.5;
    QTest::newRow("3.0") << 3.0 << 1.5;
    QTest::newRow("1.23") << 1.23 << 1.25;
    // Values that are not finite give the default 1.0. Infinity is therefore not clamped to 1.5 as
    // 3.0 is, so the finite check has to come before the clamp.
    QTest::newRow("NaN") << std::nan("") << 1.0;
    QTest::newRow("infinity") << infinity << 1.0;
    QTest::newRow("minus infinity") << -infinity << 1.0;
    // Sums like this one are what repeated zoom steps produce. The result has to be the very
    // double the literal denotes, whatever rounding the addition left behind.
    QTest::newRow("1.0 + 0.05 is the literal 1.05") << 1.0 + 0.05 << 1.05;
    QTest::newRow("0.8 - 0.05 + 0.15") << 0.8 - 0.05 + 0.15 << 0.9;
}

// QCOMPARE tolerates a tiny relative difference between doubles, so the exactness is checked with
// == inside QVERIFY2. The failure text prints 17 significant digits, enough to tell any two
// doubles apart.
void TestSettingsObjects::zoomNormalisation()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    // Exact: the results compare equal to the decimal literals.
    QVERIFY2(AppearanceSettings::normalizedInterfaceZoom(value) == expected,
             qPrintable(QString::number(AppearanceSettings::normalizedInterfaceZoom(value), 'g', 17)));

    // Every step from 0.75 to 1.5 is one of the sixteen literals.
    for (int step = 0; step <= 15; ++step) {
        // Dividing two whole numbers rounds once, which gives the same double as the decimal
        // literal: step 6 is 105 / 100.0, that is 1.05. Adding 0.05 repeatedly would not promise
        // that.
        const double literal = QString::number(75 + 5 * step).toDouble() / 100.0;
        QCOMPARE(AppearanceSettings::normalizedInterfaceZoom(0.75 + 0.05 * step), literal);
    }
}

void TestSettingsObjects::freshStoreHasTheDefaultAppearance()
{
    AppearanceSettings settings(m_defaults);
    QCOMPARE(settings.interfaceZoom(), 1.0);
    QCOMPARE(settings.textSize(), AppTextSize::system);
    QVERIFY(settings.isUsingDefaultAppearance());
    // Building the object and reading its defaults must not create keys, so an untouched store
    // still shows that the user has chosen nothing.
    QVERIFY(m_defaults->allKeys().isEmpty());
}

void TestSettingsObjects::storedZoomIsNormalisedButNotWrittenBack_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("zoom");
    QTest::newRow("1.23") << QVariant(1.23) << 1.25;
    QTest::newRow("0.5") << QVariant(0.5) << 0.75;
    QTest::newRow("3.0") << QVariant(3.0) << 1.5;
    // An integer in the store is accepted as a number, so a zoom saved without a fraction still
    // reads.
    QTest::newRow("whole number") << QVariant(1) << 1.0;
    // Text is not parsed. 1.25 would be a valid zoom, yet the result is the default 1.0, which is
    // what tells the two apart.
    QTest::newRow("text") << QVariant(QStringLiteral("1.25")) << 1.0;
}

void TestSettingsObjects::storedZoomIsNormalisedButNotWrittenBack()
{
    QFETCH(QVariant, stored);
    QFETCH(double, zoom);
    m_defaults->setValue(AppearanceSettings::interfaceZoomKey, stored);
    AppearanceSettings settings(m_defaults);
    QCOMPARE(settings.interfaceZoom(), zoom);
    // The raw value survives: a stored 1.23 is used as 1.25 but stays 1.23 in the store until a
    // setter makes a real change.
    QCOMPARE(m_defaults->value(AppearanceSettings::interfaceZoomKey), stored);
}

void TestSettingsObjects::zoomIsWrittenOnlyWhenItChanges()
{
    AppearanceSettings settings(m_defaults);
    QSignalSpy changes(&settings, &AppearanceSettings::interfaceZoomChanged);
    // Both calls normalise to 1.0, the value already in force. The comparison is made after
    // normalising, so 1.02 neither signals nor creates the key.
    settings.setInterfaceZoom(1.0);
    settings.setInterfaceZoom(1.02);
    QCOMPARE(changes.size(), 0);
    QVERIFY(!m_defaults->contains(AppearanceSettings::interfaceZoomKey));

    // Two real changes, 1.0 to 1.45 and 1.45 to 1.5, account for the two signals expected below.
    settings.setInterfaceZoom(1.45);
    settings.setInterfaceZoom(settings.interfaceZoom() + 0.05);
    QCOMPARE(settings.interfaceZoom(), 1.5);
    QCOMPARE(changes.size(), 2);
    // The marker makes a needless write visible. At the upper bound another step asks for 1.55,
    // which is clamped back to 1.5, so the setter must leave the marker alone. The zoom also stays
    // 1.5 rather than 1.0, so the object holds its value instead of rereading the store.
    m_defaults->setValue(AppearanceSettings::interfaceZoomKey, QStringLiteral("marker"));
    settings.setInterfaceZoom(settings.interfaceZoom() + 0.05);
    QCOMPARE(settings.interfaceZoom(), 1.5);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(m_defaults->value(AppearanceSettings::interfaceZoomKey).toString(), QStringLiteral("marker"));

    // A real change does replace the marker, and the store then holds a number again.
    settings.setInterfaceZoom(0.9);
    QCOMPARE(UserDefaults::number(*m_defaults, AppearanceSettings::interfaceZoomKey), 0.9);
    m_defaults->sync();
    AppearanceSettings reread(m_defaults);
    QCOMPARE(reread.interfaceZoom(), 0.9);
}

void TestSettingsObjects::textSizeRawValuesAndTitles()
{
    const QList<AppTextSize> all = AppTextSizes::allCases();
    QCOMPARE(all.size(), 7);
    QStringList raw;
    QStringList titles;
    for (AppTextSize size : all) {
        raw.append(AppTextSizes::rawValue(size));
        titles.append(AppTextSizes::title(size));
        QCOMPARE(AppTextSizes::fromRawValue(AppTextSizes::rawValue(size)), size);
    }
    // These texts are what the store holds, so changing one would make choices saved earlier read
    // as system. The titles below are only shown and are independent of them.
    QCOMPARE(raw, (QStringList{"system", "extraSmall", "small", "standard", "large", "extraLarge", "accessibility"}));
    QCOMPARE(titles, (QStringList{"Follow System", "Extra Small", "Small", "Standard", "Large", "Extra Large",
                                  "Accessibility"}));
    // Matching is case-sensitive, and a title is not accepted in place of a raw value.
    QCOMPARE(AppTextSizes::fromRawValue(QStringLiteral("Large")), std::nullopt);
}

void TestSettingsObjects::unknownStoredTextSizeReadsAsSystem()
{
    m_defaults->setValue(AppearanceSettings::textSizeKey, QStringLiteral("huge"));
    AppearanceSettings settings(m_defaults);
    QCOMPARE(settings.textSize(), AppTextSize::system);
    QCOMPARE(m_defaults->value(AppearanceSettings::textSizeKey).toString(), QStringLiteral("huge"));

    QSignalSpy changes(&settings, &AppearanceSettings::textSizeChanged);
    // The unknown text already reads as system, so choosing system is no change and "huge" stays
    // in the store. Only the move to large overwrites it.
    settings.setTextSize(AppTextSize::system);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(m_defaults->value(AppearanceSettings::textSizeKey).toString(), QStringLiteral("huge"));
    settings.setTextSize(AppTextSize::large);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(UserDefaults::string(*m_defaults, AppearanceSettings::textSizeKey), QStringLiteral("large"));
}

void TestSettingsObjects::defaultAppearanceNeedsBothDefaults()
{
    AppearanceSettings settings(m_defaults);
    // Choosing standard explicitly is not the same as following the system, so it already counts
    // as a changed appearance.
    settings.setTextSize(AppTextSize::standard);
    QVERIFY(!settings.isUsingDefaultAppearance());
    settings.setTextSize(AppTextSize::system);
    // The text size is back at system here, so the zoom alone must be enough to leave the default
    // appearance.
    settings.setInterfaceZoom(1.05);
    QVERIFY(!settings.isUsingDefaultAppearance());
    settings.setInterfaceZoom(1.0);
    QVERIFY(settings.isUsingDefaultAppearance());
}

void TestSettingsObjects::diagnosticsReadsWithoutStarting()
{
    auto recorder = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(recorder);
    // With both a client and an endpoint in place, reporting could start. Otherwise a count of
    // zero starts would prove nothing about the constructor.
    ErrorReporting::Testing::setEndpoint(QStringLiteral("https://reports.example.com/store"));

    DiagnosticsSettings fresh(m_defaults);
    QVERIFY(!fresh.sendErrorReports());
    QVERIFY(!fresh.hasBeenOffered());

    auto stored = freshDefaults();
    stored->setValue(DiagnosticsSettings::sendErrorReportsKey, true);
    stored->setValue(DiagnosticsSettings::hasBeenOfferedKey, true);
    // Even a stored "on" is only read; starting is left to whoever applies the setting.
    DiagnosticsSettings on(stored);
    QVERIFY(on.sendErrorReports());
    QVERIFY(on.hasBeenOffered());
    QCOMPARE(recorder->starts, 0);
    QVERIFY(!ErrorReporting::isRunning());
}

void TestSettingsObjects::switchingReportsOnStoresTheChoiceAndTheOffer()
{
    auto recorder = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(recorder);

    // Without an endpoint nothing starts, but the choice is kept.
    ErrorReporting::Testing::setEndpoint(QString());
    DiagnosticsSettings settings(m_defaults);
    QSignalSpy offered(&settings, &DiagnosticsSettings::hasBeenOfferedChanged);
    // Turning reports on also records that the offer was made, so one call writes two keys and
    // signals hasBeenOffered once.
    settings.setSendErrorReports(true);
    QVERIFY(settings.sendErrorReports());
    QVERIFY(settings.hasBeenOffered());
    QCOMPARE(offered.size(), 1);
    QCOMPARE(UserDefaults::boolean(*m_defaults, DiagnosticsSettings::sendErrorReportsKey), true);
    QCOMPARE(UserDefaults::boolean(*m_defaults, DiagnosticsSettings::hasBeenOfferedKey), true);
    QVERIFY(!ErrorReporting::isRunning());
    QCOMPARE(recorder->starts, 0);

    // With one, each change starts or closes reporting; writing the same value does nothing.
    ErrorReporting::Testing::setEndpoint(QStringLiteral("https://reports.example.com/store"));
    // The setting is still on from the run without an endpoint, so it must go off first; setting
    // true straight away would be no change and start nothing.
    settings.setSendErrorReports(false);
    settings.setSendErrorReports(true);
    settings.setSendErrorReports(true);
    QCOMPARE(recorder->starts, 1);
    QVERIFY(ErrorReporting::isRunning());
    settings.setSendErrorReports(false);
    // The switch has gone off twice, but reporting was running only the second time, so there is
    // one close.
    QCOMPARE(recorder->closes, 1);
    QCOMPARE(UserDefaults::boolean(*m_defaults, DiagnosticsSettings::sendErrorReportsKey), false);
    // Turning reports off or on again does not repeat the offer signal.
    QCOMPARE(offered.size(), 1);
}

void TestSettingsObjects::constellationReadsStoredValue_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");
    // An invalid QVariant stands for a missing key: the test then skips the write and the default,
    // on, applies.
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("zero") << QVariant(0) << false;
    QTest::newRow("non-zero number") << QVariant(2.5) << true;
    // Numbers count as booleans, but text does not: "no" is ignored and the default stands, so the
    // result is true.
    QTest::newRow("text") << QVariant(QStringLiteral("no")) << true;
}

void TestSettingsObjects::constellationReadsStoredValue()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);
    if (stored.isValid())
        m_defaults->setValue(ConstellationSettings::isEnabledKey, stored);
    ConstellationSettings settings(m_defaults);
    QCOMPARE(settings.isEnabled(), expected);
    // Holds for the absent row too, since value() on a missing key returns an invalid QVariant,
    // equal to the one in the table.
    QCOMPARE(m_defaults->value(ConstellationSettings::isEnabledKey), stored);
}

void TestSettingsObjects::constellationWritesOnlyRealChanges()
{
    ConstellationSettings settings(m_defaults);
    QSignalSpy changes(&settings, &ConstellationSettings::isEnabledChanged);
    // On is the default, so this changes nothing and must not create the key.
    settings.setEnabled(true);
    QCOMPARE(changes.size(), 0);
    QVERIFY(!m_defaults->contains(ConstellationSettings::isEnabledKey));

    settings.setEnabled(false);
    QCOMPARE(UserDefaults::boolean(*m_defaults, ConstellationSettings::isEnabledKey), false);
    // Going back to the default writes true rather than removing the key, so an explicit choice
    // stays recorded.
    settings.setEnabled(true);
    QCOMPARE(UserDefaults::boolean(*m_defaults, ConstellationSettings::isEnabledKey), true);
    QCOMPARE(changes.size(), 2);
}

void TestSettingsObjects::notificationSwitchesStartOffAndWriteOnlyRealChanges()
{
    NotificationSettings settings(m_defaults);
    QVERIFY(!settings.isEnabled());
    QVERIFY(!settings.notifyAtDueDate());
    QCOMPARE(settings.authorizationStatus(), NotificationAuthorizationStatus::notDetermined);

    QSignalSpy enabledChanges(&settings, &NotificationSettings::isEnabledChanged);
    settings.setEnabled(false);
    QVERIFY(!m_defaults->contains(NotificationSettings::isEnabledKey));
    settings.setEnabled(true);
    // The repeated call must not signal; only the step from off to on is counted.
    settings.setEnabled(true);
    QCOMPARE(enabledChanges.size(), 1);
    QCOMPARE(UserDefaults::boolean(*m_defaults, NotificationSettings::isEnabledKey), true);

    settings.setNotifyAtDueDate(true);
    QCOMPARE(UserDefaults::boolean(*m_defaults, NotificationSettings::notifyAtDueDateKey), true);

    // The permission is learnt again at every start, never stored.
    settings.setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
    // Text is no boolean, so the switch falls back to its default, off, although it was on a
    // moment ago.
    m_defaults->setValue(NotificationSettings::notifyAtDueDateKey, QStringLiteral("yes"));
    NotificationSettings reread(m_defaults);
    QVERIFY(reread.isEnabled());
    QVERIFY(!reread.notifyAtDueDate());
    QCOMPARE(reread.authorizationStatus(), NotificationAuthorizationStatus::notDetermined);
    // Exactly the two switches are stored; a third key would mean the permission had been written
    // as well.
    QCOMPARE(m_defaults->allKeys().size(), 2);
}

void TestSettingsObjects::canDeliverNeedsSwitchAndPermission_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<NotificationAuthorizationStatus>("status");
    QTest::addColumn<bool>("expected");
    using S = NotificationAuthorizationStatus;
    QTest::newRow("on, authorized") << true << S::authorized << true;
    QTest::newRow("on, provisional") << true << S::provisional << true;
    // Of the permissions, only authorized and provisional allow delivery; ephemeral does not, even
    // with the switch on.
    QTest::newRow("on, ephemeral") << true << S::ephemeral << false;
    QTest::newRow("on, denied") << true << S::denied << false;
    QTest::newRow("on, not determined") << true << S::notDetermined << false;
    QTest::newRow("off, authorized") << false << S::authorized << false;
}

void TestSettingsObjects::canDeliverNeedsSwitchAndPermission()
{
    QFETCH(bool, enabled);
    QFETCH(NotificationAuthorizationStatus, status);
    QFETCH(bool, expected);
    NotificationSettings settings(m_defaults);
    settings.setEnabled(enabled);
    settings.setAuthorizationStatus(status);
    QCOMPARE(settings.canDeliver(), expected);
}

void TestSettingsObjects::storedSettingTypedReadAndSharedAnnouncement()
{
    const QString key = QStringLiteral("quickAddMagic.isEnabled");
    // The last argument is the default, returned when the key is missing or holds something that
    // is not a boolean. The first two objects share a store and a key; the third shares only the
    // key.
    StoredSetting first(m_defaults, key, true);
    StoredSetting second(m_defaults, key, true);
    StoredSetting otherStore(freshDefaults(), key, true);
    QVERIFY(first.boolValue());

    m_defaults->setValue(key, QStringLiteral("off"));
    QVERIFY(first.boolValue());

    QSignalSpy firstChanges(&first, &StoredSetting::changed);
    QSignalSpy secondChanges(&second, &StoredSetting::changed);
    QSignalSpy otherChanges(&otherStore, &StoredSetting::changed);
    // The write goes through one object, but the other reads the new value and announces it too,
    // so a change reaches all holders of the same setting. The object on the other store stays
    // silent.
    second.setValue(false);
    QVERIFY(!first.boolValue());
    QCOMPARE(firstChanges.size(), 1);
    QCOMPARE(secondChanges.size(), 1);
    QCOMPARE(otherChanges.size(), 0);

    // Writing the value already in force is not announced again.
    second.setValue(false);
    QCOMPARE(firstChanges.size(), 1);
    QCOMPARE(UserDefaults::boolean(*m_defaults, key), false);
}

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(TestSettingsObjects)
#include "tst_settingsobjects.moc"
