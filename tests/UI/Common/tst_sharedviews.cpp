/*
 * Shows the small views that several screens use offscreen and checks their colours, sizes, fonts,
 * accessible texts and reactions to presses. Most tests build a Row, add views to it and show it,
 * and some then change the interface zoom to see the views follow while they are open. The zoom
 * comes from an AppearanceSettings object that init() replaces before each test, so a change in
 * one test does not reach the next. The date format test needs no surface and works on a bare
 * field.
 */
#include "Session/AppearanceSettings.h"
#include "Session/UserDefaults.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Common/DateTimeEditFormat.h"
#include "UI/Common/LabelChip.h"
#include "UI/Common/ProjectDot.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskList/LoadMoreFooter.h"
#include "UI/TaskList/TaskCompletionToggle.h"

#include "../UITesting.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Gives an empty text when the widget has no accessible interface, so a comparison with the
// expected words fails with a message instead of the test crashing on a null pointer.
QString accessibleText(QWidget* widget, QAccessible::Text kind)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(kind) : QString();
}

// A row of views inside a surface, shown offscreen.
struct Row
{
    std::unique_ptr<AppScaledSurface> surface;
    QWidget* content = nullptr;
    QHBoxLayout* layout = nullptr;

    // The content gets its layout before the surface is built around it, and views are added
    // afterwards. The settings are only borrowed and have to outlive the row.
    Row(AppearanceSettings* appearance)
    {
        content = new QWidget;
        layout = new QHBoxLayout(content);
        surface = std::make_unique<AppScaledSurface>(appearance, content);
    }
    // Hands back the same pointer with its own type, so a test can create a view, place it and
    // keep it in one expression. Adding it to the layout also makes it a child of `content`.
    template <class View> View* add(View* view)
    {
        layout->addWidget(view);
        return view;
    }
    void show()
    {
        surface->show();
        // QVERIFY leaves the function it stands in, which is why this one returns void. When the
        // window does not appear, the test is marked as failed but the caller carries on after
        // show().
        QVERIFY(QTest::qWaitForWindowExposed(surface.get()));
    }
};

} // namespace

class TestSharedViews : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    // Rows take a plain pointer from here. They are local to a test, so they are gone before
    // init() puts a new object in its place.
    std::unique_ptr<AppearanceSettings> m_appearance;

private slots:
    // Qt Test calls this before each test function and each data row. The static counter gives
    // each of them a new file, d1.json, then d2.json and so on, so no saved zoom is read back.
    void init()
    {
        static int counter = 0;
        m_appearance = std::make_unique<AppearanceSettings>(
            UserDefaults::openFile(m_folder.filePath(QStringLiteral("d%1.json").arg(++counter))));
    }

    void toggleReportsItsTaskAndReadsItsState_data();
    void toggleReportsItsTaskAndReadsItsState();
    void toggleIgnoresPressesWhileUpdatingOrReadOnly();
    void toggleTakesTheSurfaceFontNotTheSurroundings();
    void projectDotColours();
    void labelChipShowsItsTitleVerbatim();
    void loadMoreFooter();
    void picturesOfTheViews();
    void dateTimeFieldsShowTheLocalesTime_data();
    void dateTimeFieldsShowTheLocalesTime();
};

// The name says what a press would do and the value says how things stand, so an open task reads
// "Mark Complete" and "Not Completed".
void TestSharedViews::toggleReportsItsTaskAndReadsItsState_data()
{
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("open") << false << "Mark Complete"
                          << "Not Completed";
    QTest::newRow("done") << true << "Mark Incomplete"
                          << "Completed";
}

void TestSharedViews::toggleReportsItsTaskAndReadsItsState()
{
    QFETCH(bool, done);
    QFETCH(QString, name);
    QFETCH(QString, value);
    Row row(m_appearance.get());
    QList<qint64> toggled;
    auto* toggle =
        row.add(new TaskCompletionToggle(812, done, std::nullopt, false, true, [&](qint64 id) { toggled.append(id); }));
    row.show();

    QTest::mouseClick(toggle, Qt::LeftButton);
    // The press is reported with the task's id and changes nothing in the toggle itself: the name
    // and value checked next are still those of the state it was created with.
    QCOMPARE(toggled, QList<qint64>{812});
    QCOMPARE(accessibleText(toggle, QAccessible::Name), name);
    QCOMPARE(accessibleText(toggle, QAccessible::Value), value);
    QCOMPARE(toggle->symbolColor(), done ? ViewColors::accent(toggle) : ViewColors::secondary(toggle));

    // Assistive technology presses it too.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(toggle);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(toggled.size(), 2);
}

void TestSharedViews::toggleIgnoresPressesWhileUpdatingOrReadOnly()
{
    Row row(m_appearance.get());
    int toggles = 0;
    // The fourth argument marks a toggle as updating and the fifth allows changes. Either an
    // update or a missing permission is enough to disable it, and the three toggles cover both
    // cases beside a normal one.
    auto* idle = row.add(new TaskCompletionToggle(1, false, std::nullopt, false, true, [&](qint64) { ++toggles; }));
    auto* updating = row.add(new TaskCompletionToggle(2, false, std::nullopt, true, true, [&](qint64) { ++toggles; }));
    auto* readOnly = row.add(new TaskCompletionToggle(3, true, std::nullopt, false, false, [&](qint64) { ++toggles; }));
    row.show();

    QTest::mouseClick(updating, Qt::LeftButton);
    QTest::mouseClick(readOnly, Qt::LeftButton);
    QCOMPARE(toggles, 0);
    QVERIFY(!updating->isEnabled());
    QVERIFY(!readOnly->isEnabled());
    // While updating only the indicator shows, in the room the circle keeps.
    QCOMPARE(updating->sizeHint(), idle->sizeHint());
    auto* indicator = updating->findChild<BusyIndicator*>();
    QVERIFY(indicator && indicator->isVisible());
    QVERIFY(!readOnly->findChild<BusyIndicator*>()->isVisible());
    QVERIFY(!idle->findChild<BusyIndicator*>()->isVisible());

    // The end of the update enables the toggle again and its callback still works: the earlier
    // presses were dropped, so the count goes from 0 to 1.
    updating->setUpdating(false);
    QVERIFY(updating->isEnabled());
    QVERIFY(!indicator->isVisible());
    QTest::mouseClick(updating, Qt::LeftButton);
    QCOMPARE(toggles, 1);
}

void TestSharedViews::toggleTakesTheSurfaceFontNotTheSurroundings()
{
    Row row(m_appearance.get());
    // A Qt child normally inherits its parent's font, so this 30 point heading would enlarge both
    // toggles if they did not set their own.
    auto* heading = new QWidget;
    QFont big = heading->font();
    big.setPointSizeF(30);
    heading->setFont(big);
    auto* inner = new QHBoxLayout(heading);
    auto* plain = new TaskCompletionToggle(1, false, std::nullopt, false, true, {});
    QFont given;
    given.setPointSizeF(20);
    auto* sized = new TaskCompletionToggle(2, false, given, false, true, {});
    inner->addWidget(plain);
    inner->addWidget(sized);
    row.add(heading);
    row.show();

    QCOMPARE(plain->font().pointSizeF(), row.surface->font().pointSizeF());
    QCOMPARE(sized->font().pointSizeF(), 20.0);
    // The toggle without a font follows the surface to its new size. The one given 20 points stays
    // at 20, because a font passed in is not scaled.
    m_appearance->setInterfaceZoom(1.5);
    QCOMPARE(plain->font().pointSizeF(), row.surface->font().pointSizeF());
    QCOMPARE(sized->font().pointSizeF(), 20.0);
}

void TestSharedViews::projectDotColours()
{
    Row row(m_appearance.get());
    // Three cases: no colour gives a faint grey, five digits are no valid colour and give the
    // accent, and a proper value is used as it is, here with a leading "#" that the other tests
    // leave out.
    auto* none = row.add(new ProjectDot(QString(), 10));
    auto* unusable = row.add(new ProjectDot(QStringLiteral("12345"), 10));
    auto* red = row.add(new ProjectDot(QStringLiteral("#ff0000"), 10));
    row.show();

    const QColor faint = none->fillColor();
    QVERIFY(faint.alphaF() < 0.5f);
    QCOMPARE(faint.red(), faint.green());
    QCOMPARE(faint.green(), faint.blue());
    QCOMPARE(unusable->fillColor(), ViewColors::accent(unusable));
    QCOMPARE(red->fillColor(), QColor(255, 0, 0));
    // Reads the painted pixel as well as the stored colour. The middle is used because the edge of
    // a round dot may be blended with the background.
    QCOMPARE(red->grab().toImage().pixelColor(red->width() / 2, red->height() / 2), QColor(255, 0, 0));
    QCOMPARE(red->sizeHint(), QSize(10, 10));

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(red);
    // The dot is marked invisible to assistive technology, since a colour alone tells a listener
    // nothing.
    QVERIFY(face->state().invisible);

    m_appearance->setInterfaceZoom(1.5);
    // The size is given for 100 percent and grows with the zoom: 10 times 1.5 is 15.
    QCOMPARE(red->sizeHint(), QSize(15, 15));
}

void TestSharedViews::labelChipShowsItsTitleVerbatim()
{
    Row row(m_appearance.get());
    // Holds tags, a lone "&" and one before a letter. Both the markup and the shortcut marker have
    // to come through untouched as plain characters.
    const QString title = QStringLiteral("<b>Errands</b> & &Home");
    auto* unusable = row.add(new LabelChip(title, QStringLiteral("nope")));
    auto* green = row.add(new LabelChip(QStringLiteral("Garden"), QStringLiteral("00aa00")));
    row.show();

    QCOMPARE(unusable->textColor(), ViewColors::primary(unusable));
    // rgb() leaves the transparency out, so the tint is compared here and its strength on the next
    // line. The small tolerance allows for rounding when QColor stores the alpha.
    QCOMPARE(unusable->backgroundColor().rgb(), ViewColors::primary(unusable).rgb());
    QVERIFY(qAbs(unusable->backgroundColor().alphaF() - 0.18f) < 0.01f);
    QCOMPARE(green->textColor(), QColor(0, 0xaa, 0));
    QCOMPARE(accessibleText(unusable, QAccessible::Name), title);
    QCOMPARE(unusable->chipFont().weight(), QFont::Medium);
    QVERIFY(unusable->chipFont().pointSizeF() < unusable->font().pointSizeF());

    // The text plus 7 points on each side and 3 above and below.
    const QFontMetricsF metrics(green->chipFont());
    // Rounded up so that a fraction of a pixel does not clip the text: an advance of 41.2 would
    // give 55.2 with the padding, and so 56.
    QCOMPARE(green->sizeHint().width(), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Garden")) + 14)));
    QCOMPARE(green->sizeHint().height(), int(std::ceil(metrics.height() + 6)));
}

void TestSharedViews::loadMoreFooter()
{
    Row row(m_appearance.get());
    int loads = 0;
    auto* footer = row.add(new LoadMoreFooter(false, [&] { ++loads; }));
    row.show();

    QCOMPARE(footer->button()->text(), QStringLiteral("Load More"));
    QVERIFY(footer->button()->isVisible());
    QVERIFY(!footer->progress()->isVisible());
    QTest::mouseClick(footer->button(), Qt::LeftButton);
    QCOMPARE(loads, 1);
    QCOMPARE(footer->layout()->contentsMargins().top(), 6);
    QCOMPARE(footer->layout()->contentsMargins().bottom(), 6);
    // Centred: as much room on either side.
    const QRect button = footer->button()->geometry();
    // QRect::right() is the last pixel inside, hence the extra 1. In a footer 200 wide, a button
    // at 60 that is 80 wide ends at 139, leaving 200 - 139 - 1 = 60 on the right.
    QVERIFY(qAbs(button.left() - (footer->width() - button.right() - 1)) <= 2);

    footer->setLoading(true);
    QVERIFY(!footer->isEnabled());
    QVERIFY(footer->progress()->isVisible());
    QVERIFY(!footer->button()->isVisible());
    // click() does nothing on a disabled button, and the button is disabled together with its
    // footer, so no second load starts while one is running.
    footer->button()->click();
    QCOMPARE(loads, 1);

    m_appearance->setInterfaceZoom(1.5);
    QCOMPARE(footer->layout()->contentsMargins().top(), 9);
}

void TestSharedViews::picturesOfTheViews()
{
    Row row(m_appearance.get());
    auto* toggles = row.add(new QWidget);
    auto* toggleRow = new QHBoxLayout(toggles);
    toggleRow->addWidget(new TaskCompletionToggle(1, false, std::nullopt, false, true, {}));
    toggleRow->addWidget(new TaskCompletionToggle(2, true, std::nullopt, false, true, {}));
    toggleRow->addWidget(new TaskCompletionToggle(3, false, std::nullopt, true, true, {}));
    toggleRow->addWidget(new TaskCompletionToggle(4, false, std::nullopt, false, false, {}));
    auto* dots = row.add(new QWidget);
    auto* dotRow = new QHBoxLayout(dots);
    dotRow->addWidget(new ProjectDot(QStringLiteral("e8590c"), 10));
    dotRow->addWidget(new ProjectDot(QStringLiteral("not a colour"), 10));
    dotRow->addWidget(new ProjectDot(QString(), 10));
    auto* chips = row.add(new QWidget);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->addWidget(new LabelChip(QStringLiteral("Errands"), QStringLiteral("1973ff")));
    chipRow->addWidget(new LabelChip(QStringLiteral("<b>No colour</b>"), QString()));
    auto* footers = row.add(new QWidget);
    auto* footerColumn = new QVBoxLayout(footers);
    footerColumn->addWidget(new LoadMoreFooter(false, {}));
    footerColumn->addWidget(new LoadMoreFooter(true, {}));
    // The size is set before the row is shown, so that the layout is settled when the pictures are
    // taken. The larger size further down makes room for the same views at 150 percent.
    row.surface->resize(640, 120);
    row.show();

    const QList<QPair<QWidget*, QString>> views{{toggles, QStringLiteral("completion-toggles")},
                                                {dots, QStringLiteral("project-dots")},
                                                {chips, QStringLiteral("label-chips")},
                                                {footers, QStringLiteral("load-more-footers")}};
    // savePicture returns the path it wrote to, so this checks that a file exists for each group.
    // How the views look is left to whoever opens the pictures.
    for (const auto& [view, name] : views)
        QVERIFY(QFileInfo::exists(UITesting::savePicture(view, name)));
    UITesting::savePicture(row.surface.get(), QStringLiteral("shared-views-100"));
    m_appearance->setInterfaceZoom(1.5);
    row.surface->resize(900, 170);
    UITesting::savePicture(row.surface.get(), QStringLiteral("shared-views-150"));
}

// A date-and-time field shows the locale's short date and time to the minute, AM or PM included where the locale
// has them.
void TestSharedViews::dateTimeFieldsShowTheLocalesTime_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("marker");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("6:30")
                           << QStringLiteral("PM");
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QStringLiteral("18:30") << QString();
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("18:30") << QString();
    // The marker is taken from QLocale itself, so the test expects whatever text the Qt in use has
    // for the afternoon in Korean.
    QTest::newRow("ko_KR") << QLocale(QLocale::Korean, QLocale::SouthKorea) << QStringLiteral("6:30")
                           << QLocale(QLocale::Korean).pmText();
}

void TestSharedViews::dateTimeFieldsShowTheLocalesTime()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, time);
    QFETCH(QString, marker);
    QDateTimeEdit field;
    field.setLocale(locale);
    field.setDisplayFormat(DateTimeEditFormat::forLocale(locale));
    // The 45 seconds are chosen because that number occurs nowhere else in this date and time, so
    // finding "45" in the field can only mean that seconds are shown.
    field.setDateTime(QDateTime(QDate(2026, 12, 15), QTime(18, 30, 45)));
    const QString shown = field.text();
    QVERIFY2(shown.contains(time), qPrintable(shown));
    QVERIFY2(shown.contains(marker), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("45")), qPrintable(shown));
    QVERIFY2(shown.contains(locale.toString(QDate(2026, 12, 15), QLocale::ShortFormat)), qPrintable(shown));
}

QTEST_MAIN(TestSharedViews)
#include "tst_sharedviews.moc"
