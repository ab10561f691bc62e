/*
 * Checks the shared pieces that screens are built from: percent texts, text styles that scale with
 * their surface, icons with their fallbacks, and two small widgets. Results are compared with
 * values worked out by hand or with what Qt's style draws for the same request. Each test makes
 * the objects it needs. The icon theme names belong to the whole process, so the test that changes
 * them also puts them back.
 */
#include "Model/LocalizedNumberFormat.h"
#include "Session/AppearanceSettings.h"
#include "Session/UserDefaults.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Shell/HostedScreen.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

class TestUIFoundation : public QObject
{
    Q_OBJECT

private slots:
    void percentFollowsTheLocale_data();
    void percentFollowsTheLocale();
    void textStyleFollowsItsSurface();
    void everyIconHasAPicture();
    void styleIconsDrawAsTheStyleDrawsThem_data();
    void styleIconsDrawAsTheStyleDrawsThem();
    void everyIconResolvesInTheFallbackThemeAndMeaningsStayApart();
    void hostedScreenAnnouncesOnlyRealChanges();
    void emptyStateShowsPlainTextAndAnOptionalButton();
};

void TestUIFoundation::percentFollowsTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("expected");
    QTest::newRow("C is English") << QLocale::c() << 1.0 << QStringLiteral("100%");
    QTest::newRow("English, 75") << QLocale(QLocale::English, QLocale::UnitedStates) << 0.75 << QStringLiteral("75%");
    // German puts a no-break space, U+00A0, before the sign. The fraction 1.5 gives 150, so values
    // above one are not cut off at 100.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << 1.5 << QStringLiteral("150\u00a0%");
    // 0.954 is 95.4 percent, which becomes a whole 95.
    QTest::newRow("rounds") << QLocale::c() << 0.954 << QStringLiteral("95%");
}

void TestUIFoundation::percentFollowsTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(double, fraction);
    QFETCH(QString, expected);
    QCOMPARE(LocalizedNumberFormat::percent(fraction, locale), expected);
}

void TestUIFoundation::textStyleFollowsItsSurface()
{
    // The folder is declared first and so destroyed last, after the settings that keep their file
    // in it. The surface, which is given the settings' address, goes before both.
    QTemporaryDir folder;
    AppearanceSettings appearance(UserDefaults::openFile(folder.filePath(QStringLiteral("defaults.json"))));
    appearance.setTextSize(AppTextSize::standard);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    AppScaledSurface surface(&appearance, content);
    // Styled before it has a parent: it takes its surface's size once placed.
    auto* title = new QLabel(QStringLiteral("Title"));
    TextStyles::apply(title, TextStyle::title2);
    layout->addWidget(title);
    const double body = surface.font().pointSizeF();
    // Styles are ratios to a body of 13: where the body is 13 points, title2 is 17, and at zoom
    // 1.5 they are 19.5 and 25.5. Measuring against the surface's own font spares the test a fixed
    // point size.
    QCOMPARE(title->font().pointSizeF(), body * 17.0 / 13.0);

    appearance.setInterfaceZoom(1.5);
    QCOMPARE(surface.font().pointSizeF(), body * 1.5);
    QCOMPARE(title->font().pointSizeF(), body * 1.5 * 17.0 / 13.0);

    // A second style replaces the first: the size falls from 17/13 of the body to the body's own,
    // and the bold weight comes with the style.
    TextStyles::apply(title, TextStyle::headline);
    QCOMPARE(title->font().pointSizeF(), body * 1.5);
    QCOMPARE(title->font().weight(), QFont::Bold);

    // A weight of its own survives the next zoom or text size, and a plain style given later drops it.
    auto* heading = new QLabel(QStringLiteral("Heading"));
    layout->addWidget(heading);
    TextStyles::apply(heading, TextStyle::subheadline, QFont::DemiBold);
    QCOMPARE(heading->font().weight(), QFont::DemiBold);
    appearance.setTextSize(AppTextSize::large);
    appearance.setInterfaceZoom(1.25);
    // The body size is read from the surface again, since both the text size and the zoom have
    // changed since it was first taken.
    QCOMPARE(heading->font().pointSizeF(), surface.font().pointSizeF() * 11.0 / 13.0);
    QCOMPARE(heading->font().weight(), QFont::DemiBold);
    TextStyles::apply(heading, TextStyle::subheadline);
    QCOMPARE(heading->font().weight(), QFont::Normal);
}

void TestUIFoundation::everyIconHasAPicture()
{
    // The offscreen platform has no icon theme: every case must still draw through its fallback.
    for (int i = 0; i < appIconCount; ++i) {
        // Casting the index relies on the enum's values running from 0 without gaps; otherwise the
        // loop would miss icons or ask for ones that don't exist.
        const QIcon icon = IconTable::icon(AppIcon(i));
        QVERIFY2(!icon.pixmap(16, 16).isNull(), qPrintable(IconTable::themeName(AppIcon(i))));
    }
}

void TestUIFoundation::styleIconsDrawAsTheStyleDrawsThem_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("mode");
    // Sizes the style has, sizes between them and above them, at two densities, disabled too.
    for (const int side : {16, 24, 32, 48, 200}) {
        QTest::addRow("%d px", side) << side << 1.0 << int(QIcon::Normal);
        // A ratio of 2 doubles the device pixels, so 48 px asks for 96. The doubled rows thus also
        // reach 64, 96 and 400 pixels, which the plain rows don't.
        QTest::addRow("%d px at 2x", side) << side << 2.0 << int(QIcon::Normal);
    }
    QTest::addRow("disabled") << 16 << 1.0 << int(QIcon::Disabled);
}

void TestUIFoundation::styleIconsDrawAsTheStyleDrawsThem()
{
    QFETCH(int, side);
    QFETCH(double, ratio);
    QFETCH(int, mode);
    // Where a theme has the icon, the table hands out the theme's picture, and comparing that with
    // the style's would tell nothing.
    if (!IconTable::resolvedThemeName(AppIcon::info).isEmpty())
        QSKIP("a theme draws this icon");
    // The table's last resort for the information icon.
    const QIcon style = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    const QIcon icon = IconTable::icon(AppIcon::info);
    const QSize size(side, side);
    QCOMPARE(icon.actualSize(size, QIcon::Mode(mode)), style.actualSize(size, QIcon::Mode(mode)));
    QCOMPARE(icon.availableSizes(), style.availableSizes());
    // Twice, as the second comes from what the first kept.
    for (int round = 0; round < 2; ++round) {
        const QPixmap drawn = icon.pixmap(size, ratio, QIcon::Mode(mode));
        const QPixmap expected = style.pixmap(size, ratio, QIcon::Mode(mode));
        QCOMPARE(drawn.devicePixelRatio(), expected.devicePixelRatio());
        QCOMPARE(drawn.toImage(), expected.toImage());
    }
    // The canvas is twice the side in device pixels at either ratio. For a side of 16 it is 32 by
    // 32: the icon's box covers a quarter of it at ratio 1 and all of it at ratio 2.
    QImage painted(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    QImage paintedByStyle = painted;
    painted.setDevicePixelRatio(ratio);
    paintedByStyle.setDevicePixelRatio(ratio);
    painted.fill(Qt::transparent);
    paintedByStyle.fill(Qt::transparent);
    {
        // The block destroys both painters, which ends their drawing, before the images are
        // compared.
        QPainter painter(&painted);
        icon.paint(&painter, QRect(QPoint(), size), Qt::AlignCenter, QIcon::Mode(mode));
        QPainter byStyle(&paintedByStyle);
        style.paint(&byStyle, QRect(QPoint(), size), Qt::AlignCenter, QIcon::Mode(mode));
    }
    QCOMPARE(painted, paintedByStyle);
}

void TestUIFoundation::everyIconResolvesInTheFallbackThemeAndMeaningsStayApart()
{
    // A bare desktop: a theme that does not exist, and the fallback theme the install script installs.
    const QString themeBefore = QIcon::themeName();
    const QString fallbackBefore = QIcon::fallbackThemeName();
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    IconTable::useFallbackTheme();
    // The guard also runs when a failed check returns early, so the made-up theme name doesn't
    // reach later tests.
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeName(themeBefore);
        QIcon::setFallbackThemeName(fallbackBefore);
    });

    const int count = appIconCount;
    // Each icon has a cell 36 pixels wide: 32 for the picture and 2 of margin on either side. Icon
    // 3 is drawn at x = 3 * 36 + 2 = 110.
    QImage sheet(count * 36, 36, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QHash<QString, int> byName;
    QList<QImage> pictures;
    for (int i = 0; i < count; ++i) {
        const QString name = IconTable::resolvedThemeName(AppIcon(i));
        QVERIFY2(!name.isEmpty(), qPrintable(IconTable::themeName(AppIcon(i))));
        // Two icons that resolve to one name would show the same picture for two meanings.
        QVERIFY2(!byName.contains(name), qPrintable(name + QStringLiteral(" twice")));
        byName.insert(name, i);
        const QImage picture = IconTable::icon(AppIcon(i)).pixmap(32, 32).toImage();
        QVERIFY2(!picture.isNull(), qPrintable(name));
        // Different names are not enough, as a theme can hold one picture under several names.
        // Each picture is therefore compared with all those before it.
        for (int j = 0; j < pictures.size(); ++j)
            QVERIFY2(picture != pictures.at(j),
                     qPrintable(name + QStringLiteral(" looks like ") + IconTable::resolvedThemeName(AppIcon(j))));
        pictures.append(picture);
        painter.drawImage(i * 36 + 2, 2, picture);
    }
    // Ended by hand, as the painter would otherwise still be active on the sheet while it is
    // saved.
    painter.end();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    sheet.save(folder + QStringLiteral("/icons-fallback-theme.png"));
}

void TestUIFoundation::hostedScreenAnnouncesOnlyRealChanges()
{
    HostedScreen screen;
    QSignalSpy changes(&screen, &HostedScreen::interactiveDismissDisabledChanged);
    // Only the second of the three calls changes the value: a new screen starts at false, and the
    // third call repeats true. Hence one signal.
    screen.setInteractiveDismissDisabled(false);
    screen.setInteractiveDismissDisabled(true);
    screen.setInteractiveDismissDisabled(true);
    QCOMPARE(changes.size(), 1);
    QVERIFY(screen.property("interactiveDismissDisabled").toBool());
}

void TestUIFoundation::emptyStateShowsPlainTextAndAnOptionalButton()
{
    ContentUnavailableView view(AppIcon::checkmark, QStringLiteral("<b>Select a Task</b>"));
    auto* title = view.findChild<QLabel*>(QStringLiteral("contentUnavailable.title"));
    QVERIFY(title);
    // The title carries tags on purpose: as plain text they are shown as typed and don't turn the
    // words bold.
    QCOMPARE(title->textFormat(), Qt::PlainText);
    // No description was given, so its label exists but is hidden. The view is never shown, so
    // isVisible would be false for any child; isHidden tells whether the label itself was hidden.
    QVERIFY(view.findChild<QLabel*>(QStringLiteral("contentUnavailable.description"))->isHidden());
    QVERIFY(!view.button());
    QVERIFY(view.setButton(QStringLiteral("Retry")));
    QCOMPARE(view.button()->text(), QStringLiteral("Retry"));
    // An empty text takes the button away, and both the return value and button() are null from
    // then on.
    QVERIFY(!view.setButton(QString()));
    QVERIFY(!view.button());
}

QTEST_MAIN(TestUIFoundation)
#include "tst_uifoundation.moc"
