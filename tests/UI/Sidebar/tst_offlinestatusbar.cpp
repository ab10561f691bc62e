// The strip under the sidebar: hidden while online with nothing queued, otherwise the offline state and the count
// of tasks waiting to be sent, in at most two lines, the symbol kept from assistive technology.
#include "SessionFakes.h"
#include "SessionTesting.h"

#include "../UITesting.h"

#include "Session/AppearanceSettings.h"
#include "UI/Sidebar/OfflineStatusBar.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

// The table case checks the static text and symbol functions and a live widget against the same
// rows. The other two cover changes of state on one widget, and the layout at a narrow width.
class TestOfflineStatusBar : public QObject
{
    Q_OBJECT

private slots:
    // Fixed before any case runs, so the results do not depend on the locale of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // An empty message stands for a hidden strip, so the table needs no column for visibility.
    void messageAndSymbol_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<qint64>("pending");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("online, nothing queued") << false << qint64(0) << QString() << QString();
        QTest::newRow("offline") << true << qint64(0) << QStringLiteral("Offline") << QStringLiteral("wifi.slash");
        QTest::newRow("offline, one") << true << qint64(1) << QStringLiteral("Offline — 1 task waiting to sync")
                                      << QStringLiteral("wifi.slash");
        QTest::newRow("offline, three") << true << qint64(3) << QStringLiteral("Offline — 3 tasks waiting to sync")
                                        << QStringLiteral("wifi.slash");
        // Online with work queued is the one state here with the arrows; offline shows the
        // struck-out wifi symbol whatever the count.
        QTest::newRow("online, two") << false << qint64(2) << QStringLiteral("2 tasks waiting to sync")
                                     << QStringLiteral("arrow.triangle.2.circlepath");
    }
    void messageAndSymbol()
    {
        QFETCH(bool, offline);
        QFETCH(qint64, pending);
        QFETCH(QString, message);
        QFETCH(QString, symbol);
        QCOMPARE(OfflineStatusBar::hasMessage(offline, pending), !message.isEmpty());
        // The text and symbol functions are asked only for states that have a message.
        if (!message.isEmpty()) {
            QCOMPARE(OfflineStatusBar::message(offline, pending), message);
            QCOMPARE(OfflineStatusBar::systemImage(offline), symbol);
        }

        // The widget follows the session.
        SessionFixture fixture;
        AppContext context;
        context.session = fixture.session.get();
        context.defaults = fixture.defaults;
        // isVisible() is false for a child until its parent is shown, so the strip sits in a shown
        // column and the result depends on the strip alone. The column is declared after the
        // session and context and so is destroyed before them.
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        auto* bar = new OfflineStatusBar(context);
        layout->addWidget(bar);
        column.show();
        SessionTesting::of(fixture.session).setIsOffline(offline);
        AppSession::IDSet ids;
        // A pending count of 3 gives the ids -1, -2 and -3; a count of 0 leaves the set empty.
        for (qint64 i = 1; i <= pending; ++i)
            ids.insert(-i);
        SessionTesting::of(fixture.session).setPendingSyncTaskIDs(ids);
        // Compared without waiting: the strip must have updated by the time the session setters
        // return.
        QCOMPARE(bar->isVisible(), !message.isEmpty());
        QCOMPARE(bar->text(), message);
        QCOMPARE(bar->shownSystemImage(), symbol);
    }

    void followsTheSessionAndTakesNoRoomWhenHidden()
    {
        SessionFixture fixture;
        AppContext context;
        context.session = fixture.session.get();
        context.defaults = fixture.defaults;
        OfflineStatusBar bar(context);
        // isHidden() reads the widget's own flag, so no shown parent is needed here.
        QVERIFY(bar.isHidden());
        SessionTesting::of(fixture.session).setPendingSyncTaskIDs({-1, -2});
        QVERIFY(!bar.isHidden());
        QCOMPARE(bar.shownSystemImage(), QStringLiteral("arrow.triangle.2.circlepath"));
        // Being offline decides the symbol, while the text joins both facts.
        SessionTesting::of(fixture.session).setIsOffline(true);
        QCOMPARE(bar.text(), QStringLiteral("Offline — 2 tasks waiting to sync"));
        QCOMPARE(bar.shownSystemImage(), QStringLiteral("wifi.slash"));
        // The connection returns with changes still queued, then the outbox empties.
        SessionTesting::of(fixture.session).setIsOffline(false);
        QCOMPARE(bar.shownSystemImage(), QStringLiteral("arrow.triangle.2.circlepath"));
        SessionTesting::of(fixture.session).setPendingSyncTaskIDs({});
        QVERIFY(bar.isHidden());
    }

    void aNarrowStripCutsTheTextAfterTwoLinesAndHidesItsSymbol()
    {
        SessionFixture fixture;
        AppearanceSettings appearance(fixture.defaults);
        AppContext context;
        context.session = fixture.session.get();
        context.defaults = fixture.defaults;
        auto* bar = new OfflineStatusBar(context);
        AppScaledSurface surface(&appearance, bar);
        SessionTesting::of(fixture.session).setIsOffline(true);
        // Twelve tasks make a sentence too long for two lines at the width of 120 set next.
        SessionTesting::of(fixture.session).setPendingSyncTaskIDs({-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12});
        surface.resize(120, 200);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));

        // Relies on the order in which the strip creates its labels: the symbol first, the text
        // second.
        const auto* text = bar->findChildren<QLabel*>().at(1);
        // The strip puts its line breaks into the text itself, so the lines can be counted by
        // splitting.
        const QStringList lines = text->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.last().endsWith(QStringLiteral("…")), qPrintable(text->text()));
        UITesting::savePicture(&surface, QStringLiteral("offlinestatusbar-narrow"));
        // Read as a status line: the palette’s own text colour, larger than the window’s smallest text.
        QCOMPARE(text->palette().color(QPalette::WindowText), surface.palette().color(QPalette::WindowText));
        QVERIFY(text->font().pointSizeF() > TextStyles::font(TextStyle::caption2, surface.font()).pointSizeF());

        // Only the text is read out.
        QAccessibleInterface* symbol = QAccessible::queryAccessibleInterface(bar->findChildren<QLabel*>().at(0));
        QVERIFY(symbol);
        QVERIFY(symbol->state().invisible);
        QAccessibleInterface* readOut = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(text));
        // The accessible name keeps the whole sentence although the visible text is cut.
        QCOMPARE(readOut->text(QAccessible::Name), QStringLiteral("Offline — 12 tasks waiting to sync"));

        // Wide enough, it is one line again.
        surface.resize(600, 200);
        // The text is laid out again after the resize, possibly a turn of the event loop later,
        // hence the wait.
        QTRY_VERIFY(!text->text().contains(QLatin1Char('\n')));
    }
};

QTEST_MAIN(TestOfflineStatusBar)
#include "tst_offlinestatusbar.moc"
