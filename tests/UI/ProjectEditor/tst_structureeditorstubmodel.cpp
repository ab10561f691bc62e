// The project and tag sheets over stand-ins for their models and no session: a save running elsewhere holds the
// confirming button, what the sheet hands its model, the sheet closing only when the model reports the save, the
// parent choices and the archive footer following the model, and an HTML description seeded as plain text and
// sent back untouched. Pictures go to pictures/ beside the test.
#include "../UITesting.h"

#include "UI/ProjectEditor/LabelEditorView.h"
#include "UI/ProjectEditor/ProjectEditorView.h"
#include "UI/Settings/SettingsSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

ProjectPath path(qint64 id, const QString& title)
{
    Project project;
    project.id = id;
    project.title = title;
    project.maxPermission = 2;
    return ProjectPath{project, title};
}

Project garden()
{
    Project project;
    project.id = 3;
    project.title = QStringLiteral("Garden");
    project.parentProjectID = 9;
    project.identifier = QStringLiteral("GDN");
    project.description = QStringLiteral("<p>Beds &amp; <b>borders</b></p>");
    return project;
}

class StubProjectEditor : public ProjectEditorModel
{
public:
    explicit StubProjectEditor(std::optional<Project> project)
        : ProjectEditorModel(nullptr, std::move(project), 4)
    {}

    bool isSaving() const override { return saving; }
    QList<ProjectPath> parentChoices() const override { return choices; }
    TaskDescriptionFormat descriptionFormat() const override { return TaskDescriptionFormat::html; }
    bool isLocalWorkspace() const override { return local; }
    void save(ProjectDraft payload) override { saves.append(payload); }

    bool saving = false;
    bool local = false;
    QList<ProjectPath> choices{path(4, QStringLiteral("Home")), path(5, QStringLiteral("Work"))};
    QList<ProjectDraft> saves;
};

class StubLabelEditor : public LabelEditorModel
{
public:
    StubLabelEditor()
        : LabelEditorModel(nullptr, VikunjaLabel{7, QStringLiteral("home"), QStringLiteral("4a90d9")})
    {}

    bool isSaving() const override { return saving; }
    void save(LabelDraft draft) override { saves.append(draft); }

    bool saving = false;
    QList<LabelDraft> saves;
};

QStringList choices(QComboBox* picker)
{
    QStringList out;
    for (int i = 0; i < picker->count(); ++i)
        out.append(picker->itemText(i));
    return out;
}

// Shows the sheet; true once it is on screen.
bool show(StructureEditor& sheet)
{
    sheet.resize(sheet.minimumSize());
    sheet.show();
    return QTest::qWaitForWindowExposed(&sheet);
}

} // namespace

class TestStructureEditorStubModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // A new project goes where the model says; the choices and the footer follow the model; while a save runs the
    // button waits; the sheet closes only once the model reports the save.
    void aNewProjectFollowsItsModel()
    {
        auto stub = std::make_unique<StubProjectEditor>(std::nullopt);
        StubProjectEditor* model = stub.get();
        ProjectEditorView sheet(AppContext{}, std::move(stub));
        QVERIFY(show(sheet));
        QSignalSpy dismissed(&sheet, &HostedScreen::dismissRequested);
        QCOMPARE(sheet.windowTitle(), QStringLiteral("New Project"));
        QVERIFY(!sheet.archivedToggle());
        QCOMPARE(choices(sheet.parentPicker()), (QStringList{"Top Level", "Home", "Work"}));
        QCOMPARE(sheet.parentPicker()->currentText(), QStringLiteral("Home"));

        model->choices.append(path(6, QStringLiteral("Work / Later")));
        emit model->parentChoicesChanged();
        QCOMPARE(choices(sheet.parentPicker()), (QStringList{"Top Level", "Home", "Work", "Work / Later"}));
        QCOMPARE(sheet.parentPicker()->currentText(), QStringLiteral("Home"));

        QTest::keyClicks(sheet.nameField(), QStringLiteral("Garden"));
        QVERIFY(sheet.confirmButton()->isEnabled());
        model->saving = true;
        emit model->isSavingChanged();
        QVERIFY(!sheet.confirmButton()->isEnabled());
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        QVERIFY(model->saves.isEmpty());
        UITesting::savePicture(&sheet, QStringLiteral("projecteditor-stub-saving"));
        model->saving = false;
        emit model->isSavingChanged();
        QVERIFY(sheet.confirmButton()->isEnabled());

        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        QCOMPARE(model->saves.size(), 1);
        QCOMPARE(model->saves.first().title, QStringLiteral("Garden"));
        QCOMPARE(model->saves.first().parentProjectID, 4);
        QCOMPARE(dismissed.count(), 0);
        emit model->saved();
        QCOMPARE(dismissed.count(), 1);
    }

    // Under HTML the stored markup is edited as plain text and goes back untouched unless changed; the parent that
    // is not offered shows as no choice and stays; the footer follows the workspace kind.
    void anEditedProjectUnderHtml()
    {
        auto stub = std::make_unique<StubProjectEditor>(garden());
        StubProjectEditor* model = stub.get();
        ProjectEditorView sheet(AppContext{}, std::move(stub));
        QVERIFY(show(sheet));
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Edit Project"));
        QCOMPARE(sheet.descriptionEditor()->toPlainText(), QStringLiteral("Beds & borders"));
        QCOMPARE(sheet.parentPicker()->currentIndex(), -1);
        QVERIFY(sheet.archivedSection()->footer().contains(QStringLiteral("read-only")));
        model->local = true;
        emit model->workspaceChanged();
        QVERIFY(sheet.archivedSection()->footer().contains(QStringLiteral("unarchive it to see them")));
        UITesting::savePicture(&sheet, QStringLiteral("projecteditor-stub-edit"));

        sheet.archivedToggle()->click();
        sheet.confirm();
        QCOMPARE(model->saves.size(), 1);
        QCOMPARE(model->saves.last().description, garden().description);
        QCOMPARE(model->saves.last().parentProjectID, 9);
        QVERIFY(model->saves.last().isArchived);

        sheet.descriptionEditor()->setPlainText(QStringLiteral("Beds <b>"));
        sheet.confirm();
        QCOMPARE(model->saves.last().description, QStringLiteral("Beds &lt;b&gt;"));
    }

    void theTagSheetFollowsItsModel()
    {
        auto stub = std::make_unique<StubLabelEditor>();
        StubLabelEditor* model = stub.get();
        LabelEditorView sheet(AppContext{}, std::move(stub));
        QVERIFY(show(sheet));
        QSignalSpy dismissed(&sheet, &HostedScreen::dismissRequested);
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Edit Tag"));
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("home"));
        model->saving = true;
        emit model->isSavingChanged();
        QVERIFY(!sheet.confirmButton()->isEnabled());
        UITesting::savePicture(&sheet, QStringLiteral("tageditor-stub-saving"));
        model->saving = false;
        emit model->isSavingChanged();

        sheet.nameField()->setText(QStringLiteral("house"));
        sheet.confirm();
        QCOMPARE(model->saves.size(), 1);
        QCOMPARE(model->saves.first(), (LabelDraft{QStringLiteral("house"), QStringLiteral("4a90d9")}));
        QCOMPARE(dismissed.count(), 0);
        emit model->saved();
        QCOMPARE(dismissed.count(), 1);
    }
};

QTEST_MAIN(TestStructureEditorStubModel)
#include "tst_structureeditorstubmodel.moc"
