// The system-wide chord over a hot-key system in memory, the four quick-entry chords and their stored setting.

#include "FakeHotKeySystem.h"
#include "Session/GlobalHotKey.h"
#include "Session/QuickEntryShortcutSettings.h"
#include "Session/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Shortcut = GlobalHotKey::QuickEntryShortcut;
// Registers the enum with Qt's metatype system, through which the addColumn and QFETCH calls below
// carry it from a data row to its test.
Q_DECLARE_METATYPE(Shortcut)

class GlobalHotKeyTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeHotKeySystem> m_system;
    QTemporaryDir m_dir;
    // Raised before use, so the first store is defaults-1.json. A number is not used twice,
    // because m_dir lasts for the whole run and a reused file would hand one data row the value
    // stored by another.
    int m_storeNumber = 0;

    std::shared_ptr<QSettings> freshDefaults()
    {
        return UserDefaults::openFile(m_dir.filePath(QStringLiteral("defaults-%1.json").arg(++m_storeNumber)));
    }

private slots:
    // Runs before each test and each data row, so the fake's counters and lists start empty. The
    // system is set for GlobalHotKey as a whole, not per key, and therefore has to be replaced
    // before a test creates its first key.
    void init()
    {
        m_system = std::make_shared<FakeHotKeySystem>();
        GlobalHotKey::setSystem(m_system);
    }
    void cleanupTestCase() { GlobalHotKey::setSystem(nullptr); }

    void registrationsTakeConsecutiveIDsAndInstallTheHandlerOnce()
    {
        int runs = 0;
        auto first = GlobalHotKey::create(49, 0x1800, [&] { ++runs; });
        QVERIFY(first);
        // The chord counts as taken from here on, which makes the next create return null.
        m_system->taken.insert({49, 0x0800});
        // The three actions add 1, 100 and 10, so the sum tells which of them ran: 11 means the
        // first and the third once each, and the refused one not at all.
        auto refused = GlobalHotKey::create(49, 0x0800, [&] { runs += 100; });
        QVERIFY(!refused);
        auto third = GlobalHotKey::create(49, 0x0300, [&] { runs += 10; });
        QVERIFY(third);
        // The refused registration used up its number.
        QCOMPARE(third->id(), first->id() + 2);
        // Three calls to create, one of them refused, share a single handler.
        QCOMPARE(m_system->handlerInstallations, 1);
        QCOMPARE(m_system->registered.size(), size_t(2));
        for (const auto& [reference, registration] : m_system->registered)
            QCOMPARE(registration.id.signature, quint32(0x4B565241)); // "KVRA"

        QVERIFY(m_system->press(49, 0x1800));
        QCOMPARE(runs, 1);
        QVERIFY(m_system->press(49, 0x0300));
        QCOMPARE(runs, 11);
        // The refused chord has no action: a press reported with its id runs nothing.
        m_system->pressID(first->id() + 1);
        QCOMPARE(runs, 11);

        // The actions hold a reference to the local runs, so they are dropped while it still
        // exists.
        first->unregister();
        third->unregister();
    }

    void aRefusedHandlerIsInstalledAgainAtTheNextRegistration()
    {
        m_system->refuseHandler = true;
        auto key = GlobalHotKey::create(49, 0x1800, [] {});
        QVERIFY(key); // registration itself goes on
        // The fake counts the refused attempt as well: 1 here, and 2 once the second registration
        // has tried again.
        QCOMPARE(m_system->handlerInstallations, 1);
        m_system->refuseHandler = false;
        int runs = 0;
        auto second = GlobalHotKey::create(49, 0x0300, [&] { ++runs; });
        QCOMPARE(m_system->handlerInstallations, 2);
        // The press can only reach its action through the handler installed by the second
        // registration.
        QVERIFY(m_system->press(49, 0x0300));
        QCOMPARE(runs, 1);
        key->unregister();
        second->unregister();
    }

    void unregisterReleasesOnceAndForgetsTheAction()
    {
        int runs = 0;
        auto key = GlobalHotKey::create(49, 0x1800, [&] { ++runs; });
        QVERIFY(key && key->isRegistered());
        const quint32 id = key->id();
        key->unregister();
        QVERIFY(!key->isRegistered());
        QCOMPARE(m_system->unregisteredIDs, QList<quint32>{id});
        // A second release must not reach the system, or the list would hold the id twice.
        key->unregister();
        QCOMPARE(m_system->unregisteredIDs, QList<quint32>{id});
        // Reports the id directly although its registration is gone, so this checks that the
        // action itself was dropped as well.
        m_system->pressID(id);
        QCOMPARE(runs, 0);
    }

    void anActionMayUnregisterItsOwnKey()
    {
        // Declared ahead of its creation because the action refers to the key that owns it.
        std::unique_ptr<GlobalHotKey> key;
        int runs = 0;
        key = GlobalHotKey::create(49, 0x1800, [&] {
            ++runs;
            // Removes the action while it is still running, so the code that calls it must not
            // rely on its stored entry afterwards.
            key->unregister();
        });
        QVERIFY(m_system->press(49, 0x1800));
        QCOMPARE(runs, 1);
        QVERIFY(!m_system->press(49, 0x1800));
    }

    void withoutASystemEveryRegistrationIsRefused()
    {
        // Takes away the fake that init has just set; the next init puts a new one in place.
        GlobalHotKey::setSystem(nullptr);
        QVERIFY(!GlobalHotKey::create(49, 0x1800, [] {}));
    }

    void theFourChords_data()
    {
        QTest::addColumn<Shortcut>("shortcut");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QString>("title");
        // The masks are sums of one value per modifier. Alt alone is 0x0800, so Ctrl adds 0x1000
        // to make 0x1800 here, and Super adds 0x0100 to make 0x1900 in the next row.
        QTest::newRow("default") << Shortcut::controlOptionSpace << "controlOptionSpace" << 0x1800u << "Ctrl+Alt+Space";
        QTest::newRow("with super") << Shortcut::controlOptionCommandSpace << "controlOptionCommandSpace" << 0x1900u
                                    << "Ctrl+Alt+Super+Space";
        QTest::newRow("alt") << Shortcut::optionSpace << "optionSpace" << 0x0800u << "Alt+Space";
        QTest::newRow("shift super") << Shortcut::shiftCommandSpace << "shiftCommandSpace" << 0x0300u
                                     << "Shift+Super+Space";
    }
    void theFourChords()
    {
        QFETCH(Shortcut, shortcut);
        QFETCH(QString, raw);
        QFETCH(quint32, mask);
        QFETCH(QString, title);
        QCOMPARE(GlobalHotKey::rawValue(shortcut), raw);
        QCOMPARE(GlobalHotKey::fromRawValue(raw), shortcut);
        QCOMPARE(GlobalHotKey::carbonModifiers(shortcut), mask);
        QCOMPARE(GlobalHotKey::displayTitle(shortcut), title);
    }
    void theChordsAreListedInOrder()
    {
        QCOMPARE(GlobalHotKey::allCases(),
                 (QList<Shortcut>{Shortcut::controlOptionSpace, Shortcut::controlOptionCommandSpace,
                                  Shortcut::optionSpace, Shortcut::shiftCommandSpace}));
    }

    void storedValuesAreReadExactly_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Shortcut>("expected");
        // An invalid QVariant stands for a key that was never written; the test then skips
        // setValue.
        QTest::newRow("missing") << QVariant() << Shortcut::controlOptionSpace;
        QTest::newRow("known") << QVariant(QStringLiteral("shiftCommandSpace")) << Shortcut::shiftCommandSpace;
        QTest::newRow("other case") << QVariant(QStringLiteral("OptionSpace")) << Shortcut::controlOptionSpace;
        QTest::newRow("unknown") << QVariant(QStringLiteral("hyperSpace")) << Shortcut::controlOptionSpace;
        // As a position in allCases, 2 would mean optionSpace. The default is expected instead:
        // only the exact text of a chord counts.
        QTest::newRow("not text") << QVariant(qlonglong(2)) << Shortcut::controlOptionSpace;
    }
    void storedValuesAreReadExactly()
    {
        QFETCH(QVariant, stored);
        QFETCH(Shortcut, expected);
        auto defaults = freshDefaults();
        if (stored.isValid())
            defaults->setValue(QStringLiteral("quickEntryShortcut"), stored);
        QuickEntryShortcutSettings settings(defaults);
        QCOMPARE(settings.shortcut(), expected);
        // Reading never rewrites what is stored.
        QCOMPARE(defaults->value(QStringLiteral("quickEntryShortcut")), stored);
    }

    void aNewChordIsAnnouncedAndWrittenTheSameOneIsNot()
    {
        auto defaults = freshDefaults();
        defaults->setValue(QStringLiteral("quickEntryShortcut"), QStringLiteral("bogus"));
        QuickEntryShortcutSettings settings(defaults);
        QSignalSpy changes(&settings, &QuickEntryShortcutSettings::shortcutChanged);

        // The unknown text reads as controlOptionSpace, so choosing that chord changes nothing: no
        // signal is sent and the stored text stays.
        settings.setShortcut(Shortcut::controlOptionSpace);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(defaults->value(QStringLiteral("quickEntryShortcut")).toString(), QStringLiteral("bogus"));

        settings.setShortcut(Shortcut::shiftCommandSpace);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(defaults->value(QStringLiteral("quickEntryShortcut")).toString(), QStringLiteral("shiftCommandSpace"));
        // Brings the value to the file before a second store opens it by name.
        defaults->sync();
        QuickEntryShortcutSettings reread(UserDefaults::openFile(defaults->fileName()));
        QCOMPARE(reread.shortcut(), Shortcut::shiftCommandSpace);
    }
};

QTEST_GUILESS_MAIN(GlobalHotKeyTest)
#include "tst_globalhotkey.moc"
