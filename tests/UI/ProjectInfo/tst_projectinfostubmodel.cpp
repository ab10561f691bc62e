// The project information sheet over a stand-in for its model and no session: the title and the description are
// the model's, read once when the sheet is first shown. Pictures go to pictures/ beside the test.
#include "../UITesting.h"

#include "UI/Markdown/DescriptionView.h"
#include "UI/Markdown/MarkdownText.h"
#include "UI/ProjectInfo/ProjectInfoView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

// The data table carries its content column through Qt's metatype system, which needs this
// declaration at global scope, ahead of its use in addColumn and QFETCH.
Q_DECLARE_METATYPE(DescriptionContent)

namespace {

// Built with a null session and an empty project, so what the sheet shows can only come from the
// two overrides.
class StubProjectInfo : public ProjectInfoModel
{
public:
    StubProjectInfo()
        : ProjectInfoModel(nullptr, Project{})
    {}

    QString title() const override { return QStringLiteral("Garden <b>plans</b>"); }
    ProjectDescriptionContent content() const override
    {
        // Counts the calls so the test can tell when, and how often, the sheet asks. The counter
        // is mutable because content() is const.
        ++reads;
        return description;
    }

    ProjectDescriptionContent description;
    mutable int reads = 0;
};

// The text on screen: the description's, or the empty text in its place.
QString shownText(ProjectInfoView& view)
{
    DescriptionView* description = view.descriptionView();
    // isVisible() is true only once the window itself is shown, so call this after the view is on
    // screen.
    if (description->emptyLabel()->isVisible())
        return description->emptyLabel()->text();
    return description->textView()->document()->toPlainText().trimmed();
}

} // namespace

class TestProjectInfoStubModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void showsTheModelsTitleAndDescriptionReadOnce_data()
    {
        QTest::addColumn<ProjectDescriptionContent>("content");
        QTest::addColumn<QString>("shown");
        // The asterisks must survive in plain content, whereas the Markdown row loses them: "Sow
        // **early**" shows as "Sow early".
        QTest::newRow("plain") << ProjectDescriptionContent::plain(QStringLiteral("Beds by the fence, *not* bold"))
                               << QStringLiteral("Beds by the fence, *not* bold");
        QTest::newRow("markdown") << ProjectDescriptionContent::fromWire(QStringLiteral("Sow **early**"),
                                                                         TaskDescriptionFormat::markdown)
                                  << QStringLiteral("Sow early");
        QTest::newRow("empty") << ProjectDescriptionContent::empty()
                               << QStringLiteral("This project has no description.");
    }
    void showsTheModelsTitleAndDescriptionReadOnce()
    {
        QFETCH(ProjectDescriptionContent, content);
        QFETCH(QString, shown);
        auto stub = std::make_unique<StubProjectInfo>();
        // Ownership moves into the view below; this pointer stays usable for as long as the view
        // lives.
        StubProjectInfo* model = stub.get();
        model->description = content;
        ProjectInfoView view(AppContext{}, std::move(stub));
        // The title is data, never markup.
        QCOMPARE(view.windowTitle(), QStringLiteral("Garden <b>plans</b>"));
        // Constructing the sheet reads the title but not yet the description.
        QCOMPARE(model->reads, 0);
        view.resize(460, 340);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(model->reads, 1);
        QCOMPARE(view.content(), content);
        QCOMPARE(shownText(view), shown);
        UITesting::savePicture(&view, QStringLiteral("projectinfo-stub-") + QTest::currentDataTag());

        view.hide();
        view.show();
        // Hiding and showing again keeps the content from the first read.
        QCOMPARE(model->reads, 1);

        QSignalSpy dismissed(&view, &HostedScreen::dismissRequested);
        // The button asks the host to dismiss the sheet, through a signal sent exactly once.
        view.closeButton()->click();
        QCOMPARE(dismissed.count(), 1);
    }
};

QTEST_MAIN(TestProjectInfoStubModel)
#include "tst_projectinfostubmodel.moc"
