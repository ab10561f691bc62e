/*
 * Drives the attachments of a task's detail pane over the fake backend. A click on a row downloads
 * its bytes into a local copy in the cache; by its type the copy is then shown in a preview window
 * or handed to the desktop, and it can be shared or moved away by a save. Replies arrive through
 * the event loop, so the tests wait for a state with eventually before they check it. The tests
 * share one temporary cache folder, while each makes its own session. The tables for routes and
 * names call AttachmentFiles directly and need no session.
 */
#include "TaskDetailTesting.h"

#include "FakeFileManager.h"

#include "UI/Common/BusyIndicator.h"
#include "UI/TaskDetail/AttachmentFiles.h"
#include "UI/TaskDetail/AttachmentPreviewWindow.h"
#include "UI/TaskDetail/AttachmentRow.h"
#include "UI/TaskDetail/AttachmentsSection.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Records what would be handed to the desktop's applications.
class DesktopRecorder : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by its name, so open has to stay a public slot that takes a QUrl. While
    // a recorder lives, file URLs given to QDesktopServices::openUrl end up in its list and start
    // no application.
    DesktopRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is registered for the whole process, so it has to go together with the object it
    // points at.
    ~DesktopRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A picture that really decodes, encoded in memory so that the tests need no image file beside
// them.
QByteArray pngBytes()
{
    QImage image(64, 40, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray elfBytes()
{
    // The literal is split after the first byte because a hex escape takes in every hex digit that
    // follows, and E is one. The length is given so that the bytes are not read as a string ending
    // at a zero.
    QByteArray bytes("\x7f"
                     "ELF\x02\x01\x01",
                     7);
    // The 7 bytes above and these 9 zeros make up the 16 bytes that open an ELF file; the type and
    // machine fields come right after them.
    bytes.append(QByteArray(9, '\0'));
    bytes.append(QByteArray("\x02\x00\x3e\x00", 4)); // an executable for x86-64
    bytes.append(QByteArray(200, '\0'));
    return bytes;
}

TaskAttachment attachment(qint64 id, const QString& name, qint64 size)
{
    TaskAttachment a;
    a.id = id;
    // Task 7 is the one the fixture opens. A test that needs an attachment elsewhere changes this
    // field afterwards.
    a.taskID = 7;
    a.file.id = id;
    a.file.name = name;
    // This is the size the list reports, and it need not match the bytes served: the fixture's
    // tool reports 0, while elfBytes gives 7 + 9 + 4 + 200 = 220.
    a.file.size = size;
    // The session lists the newest first: lower ids here are newer.
    a.created = Instant::fromSecs(1'800'000'000 - id * 60);
    return a;
}

// A signed-in session with two tasks, four attachments and the bytes to serve for them. section is
// null until open has run, and row, click and download all go through it, so open comes first in a
// test.
struct AttachmentsFixture : DetailSession
{
    AttachmentsSection* section = nullptr;

    AttachmentsFixture()
    {
        // Task 8 starts without attachments, for the tests that move the pane to another task.
        withTasks({taskNamed(7, QStringLiteral("With files")), taskNamed(8, QStringLiteral("Other"))});
        // One file for each route: notes.txt is shown as text, photo.png as an image, tool is kept
        // back and report.pdf goes to the desktop.
        backend->attachments = {
            attachment(1, QStringLiteral("notes.txt"), 12), attachment(2, QStringLiteral("photo.png"), 2048),
            attachment(3, QStringLiteral("tool"), 0), attachment(4, QStringLiteral("report.pdf"), 300)};
        backend->attachmentBytes = {{1, QByteArray("hello\nworld\n")},
                                    {2, pngBytes()},
                                    {3, elfBytes()},
                                    {4, QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n")}};
    }
    // The rows come with the backend's reply, so this waits for the fixture's four. It doesn't
    // report how the wait ended; a test that puts in other attachments checks its own count
    // afterwards, as sizeRefusal does.
    AttachmentsSection* open()
    {
        show(7);
        section = pane->attachments();
        eventually([&] { return section->rows().size() == 4; });
        return section;
    }
    // The index is the place in the list and not the id: with the fixture's files, row(2) shows
    // the attachment with id 3.
    AttachmentRow* row(int index) const { return section->rows()[index]; }
    void click(int index) { QTest::mouseClick(row(index)->openArea(), Qt::LeftButton); }
    // Clicks the row and waits for its download to end.
    void download(int index)
    {
        click(index);
        // This tells that no download is running, not that one succeeded; sizeRefusal passes here
        // without any request. A failed QVERIFY returns from this helper only, so the calling test
        // goes on, already marked as failed.
        QVERIFY(eventually([&] { return !section->downloadingID(); }));
    }
};

} // namespace

class TestTaskDetailAttachments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;

private slots:
    // Runs once before the first test, so the sessions made later find the temporary folder and
    // leave the user's own cache alone.
    void initTestCase()
    {
        // The attachment cache lives under the user's cache folder.
        qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
    }

    // Runs after each test, also after one that stopped at a failed check with its preview or
    // dialog still open. Such a window would otherwise be there during the next test.
    void cleanup()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<AttachmentPreviewWindow*>(window) || qobject_cast<QFileDialog*>(window))
                window->close();
        }
        // Gives the event loop a moment to finish what closing the windows has started.
        QTest::qWait(10);
    }

    void rows()
    {
        AttachmentsFixture f;
        AttachmentsSection* section = f.open();
        QVERIFY(section->isVisible());
        QCOMPARE(f.row(0)->nameLabel()->text(), QStringLiteral("notes.txt"));
        QCOMPARE(f.row(0)->sizeLabel()->text(), QStringLiteral("12 bytes"));
        // A reported size of 0 shows no size at all, rather than a text for zero bytes.
        QVERIFY(!f.row(2)->sizeLabel()->isVisible());
        QVERIFY(f.row(2)->nameLabel()->isVisible());
        QVERIFY(f.row(0)->divider()->isVisible());
        // Dividers stand between rows, so the last of the four has none.
        QVERIFY(!f.row(3)->divider()->isVisible());
        QCOMPARE(f.row(0)->openArea()->accessibleDescription(),
                 QStringLiteral("Downloads and previews the attachment."));

        // Without attachments there is no section.
        f.pane->setTaskID(8);
        DetailSession::settle();
        // The pane keeps its section across tasks and only hides it, so the pointer taken for task
        // 7 still serves here.
        QVERIFY(!section->isVisible());
    }

    // One download at a time; a click meanwhile is dropped, not queued. A local copy opens without a request.
    void oneDownloadAtATime()
    {
        AttachmentsFixture f;
        AttachmentsSection* section = f.open();
        // hold() keeps the reply back until releaseHeld, which leaves time to look at the busy row
        // and click another. The list has a single entry, for the first call: later downloads in
        // this test end without a release.
        f.backend->script(QStringLiteral("downloadTaskAttachment"), {FakeBehaviour::hold()});
        f.click(0);
        QVERIFY(eventually([&] { return f.backend->heldCount() == 1; }));
        QVERIFY(f.row(0)->progress()->isVisible());
        UITesting::savePicture(section, QStringLiteral("attachments-downloading"));
        f.click(1);
        DetailSession::settle();
        // The second click came while the first reply was held, and after a settled event loop
        // there is still one request.
        QCOMPARE(f.count("downloadTaskAttachment"), 1);
        f.backend->releaseHeld();
        QVERIFY(eventually([&] { return section->preview() != nullptr; }));
        QVERIFY(f.row(0)->shareButton()->isVisible());
        QVERIFY(f.row(0)->saveButton()->isVisible());
        QCOMPARE(section->preview()->route(), AttachmentFiles::Route::text);
        QCOMPARE(section->preview()->textView()->toPlainText(), QStringLiteral("hello\nworld\n"));
        UITesting::savePicture(section, QStringLiteral("attachments-local-copy"));
        UITesting::savePicture(section->preview(), QStringLiteral("preview-text"));

        section->preview()->close();
        f.click(0);
        QVERIFY(eventually([&] { return section->preview() != nullptr; }));
        // Still one request after the first download has ended: the reopened row used its local
        // copy, and the click dropped on the other row did not come back.
        QCOMPARE(f.count("downloadTaskAttachment"), 1);
        // The other row, clicked once the first download ended, downloads.
        f.download(1);
        QCOMPARE(f.count("downloadTaskAttachment"), 2);

        // The cache emptied under an open row: the copy is dropped and downloaded again.
        QFile::remove(*section->localCopy(1));
        f.download(0);
        // The three requests are row 0, row 1, and row 0 again after its file was removed.
        QCOMPARE(f.count("downloadTaskAttachment"), 3);
    }

    void previewRoutes()
    {
        AttachmentsFixture f;
        DesktopRecorder desktop;
        AttachmentsSection* section = f.open();
        f.download(1);
        QVERIFY(section->preview());
        QCOMPARE(section->preview()->route(), AttachmentFiles::Route::image);
        QVERIFY(!section->preview()->imageLabel()->pixmap().isNull());
        UITesting::savePicture(section->preview(), QStringLiteral("preview-image"));

        // The picture's preview is still open here, so preview() has to answer with the window of
        // the latest download.
        f.download(2);
        QCOMPARE(section->preview()->route(), AttachmentFiles::Route::keptBack);
        QCOMPARE(section->preview()->messageLabel()->text(),
                 QStringLiteral("Kovra opens only documents, pictures, sound, video and archives. Use Save… to keep "
                                "the file."));
        UITesting::savePicture(section->preview(), QStringLiteral("preview-program"));

        // Row 3 is the PDF with id 4. The recorder has been listening since before the first
        // download, so a picture or program wrongly passed on would be in its list too.
        f.download(3);
        QVERIFY(eventually([&] { return desktop.opened.size() == 1; }));
        QCOMPARE(desktop.opened.first(), QUrl::fromLocalFile(*section->localCopy(4)));
        // Nothing else went to the desktop.
        QCOMPARE(desktop.opened.size(), 1);
    }

    // Only documents, pictures, sound, video and archives go to the desktop; texts and scripts are shown as text;
    // programs, packages and unknown types are kept back, by their type as the name and content give it.
    void routesByContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QTest::addColumn<AttachmentFiles::Route>("route");
        using enum AttachmentFiles::Route;
        // One zip header serves the docx, odt, zip, jar and apk rows. Only the name sets them
        // apart: the first three go to the desktop, the last two are kept back.
        const QByteArray zip = QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) + QByteArray(40, '\0');
        const QByteArray pdf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
        QTest::newRow("shell script") << "run.sh" << QByteArray("#!/bin/sh\nrm -rf ~\n") << "application/x-shellscript"
                                      << text;
        QTest::newRow("desktop entry") << "app.desktop" << QByteArray("[Desktop Entry]\nExec=evil\n")
                                       << "application/x-desktop" << text;
        QTest::newRow("web page") << "page.html" << QByteArray("<html><body>x</body></html>") << "text/html" << text;
        // The name settles the type here: .txt gives text/plain although the bytes are a
        // program's, and the file is shown as text, not handed to the desktop.
        QTest::newRow("program named as text") << "readme.txt" << elfBytes() << "text/plain" << text;
        QTest::newRow("image") << "photo.png" << pngBytes() << "image/png" << image;
        // The name says JPEG but the content can't be decoded, so the file goes to the desktop and
        // not to the image preview.
        QTest::newRow("image it cannot read") << "photo.jpg" << QByteArray("not a picture") << "image/jpeg" << desktop;
        QTest::newRow("pdf") << "report.pdf" << pdf << "application/pdf" << desktop;
        // Zero bytes tell nothing about the content, so the type rests on the name.
        QTest::newRow("sound") << "song.mp3" << QByteArray(64, '\0') << "audio/mpeg" << desktop;
        QTest::newRow("video") << "clip.mp4" << QByteArray(64, '\0') << "video/mp4" << desktop;
        QTest::newRow("office document") << "report.docx" << zip
                                         << "application/vnd.openxmlformats-officedocument.wordprocessingml.document"
                                         << desktop;
        QTest::newRow("open document") << "report.odt" << zip << "application/vnd.oasis.opendocument.text" << desktop;
        QTest::newRow("old office document")
            << "sheet.xls" << QByteArray(64, '\0') << "application/vnd.ms-excel" << desktop;
        QTest::newRow("zip archive") << "photos.zip" << zip << "application/zip" << desktop;
        QTest::newRow("tar archive") << "photos.tar.gz" << QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray(40, '\0')
                                     << "application/x-compressed-tar" << desktop;
        // Without an extension the name says nothing, and the type has to come from the content.
        QTest::newRow("program") << "tool" << elfBytes() << "application/x-executable" << keptBack;
        QTest::newRow("windows program") << "setup.exe" << QByteArray("MZ\x90\x00", 4) + QByteArray(100, '\0')
                                         << "application/x-ms-dos-executable" << keptBack;
        // The type still reads application/pdf from the name, yet the route is keptBack: a type
        // that may go to the desktop is not enough when the content is a program. Compare the pdf
        // row, with the same name and other bytes.
        QTest::newRow("program named as a document") << "report.pdf" << elfBytes() << "application/pdf" << keptBack;
        QTest::newRow("java archive") << "tool.jar" << zip << "application/x-java-archive" << keptBack;
        QTest::newRow("android package") << "app.apk" << zip << "application/vnd.android.package-archive" << keptBack;
        QTest::newRow("debian package") << "tool.deb" << QByteArray("!<arch>\ndebian-binary   ")
                                        << "application/vnd.debian.binary-package" << keptBack;
        QTest::newRow("rpm package") << "tool.rpm" << QByteArray("\xed\xab\xee\xdb\x03\x00", 6) << "application/x-rpm"
                                     << keptBack;
        QTest::newRow("unknown data") << "blob" << QByteArray("\x01\x02\x03\xff\xfe", 5)
                                      << "application/octet-stream" << keptBack;
    }
    void routesByContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QFETCH(AttachmentFiles::Route, route);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered; the two functions get only the path and look
        // at the file on disk.
        file.close();
        QCOMPARE(AttachmentFiles::typeName(file.fileName()), type);
        QCOMPARE(AttachmentFiles::routeFor(file.fileName()), route);
    }

    void sanitizedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sanitized");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        // Each slash becomes one underscore and the dots stay. Without separators around it, the
        // .. no longer leads to a parent folder.
        QTest::newRow("slashes") << "a/b/../c.txt"
                                 << "a_b_.._c.txt";
        // Control characters are dropped, not replaced, so the words on either side close up.
        QTest::newRow("control characters") << QStringLiteral("bad\nname\t.txt") << "badname.txt";
        // An empty name, a dot and two dots can't name a file in a folder, so a fixed word takes
        // their place.
        QTest::newRow("empty") << ""
                               << "attachment";
        QTest::newRow("dot") << "."
                             << "attachment";
        QTest::newRow("dot dot") << ".."
                                 << "attachment";
    }
    void sanitizedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, sanitized);
        QCOMPARE(AttachmentFiles::sanitizedName(name), sanitized);
    }

    void shareEntries()
    {
        AttachmentsFixture f;
        DesktopRecorder desktop;
        AttachmentsSection* section = f.open();
        f.download(0);
        // The order of the entries matters to the tests as well: showInFolderAsksTheFileManager
        // takes its action by index 1.
        QMenu* menu = f.row(0)->shareButton()->menu();
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Copy"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Show in Folder"));
        menu->actions()[0]->trigger();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasUrls());
        // What is copied is a reference to the local copy, as a file URL, and not the content of
        // the file.
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(*section->localCopy(1))});
        QVERIFY(data->formats().contains(QStringLiteral("text/uri-list")));
        // No file manager on this bus (or no bus): the folder opens.
        menu->actions()[1]->trigger();
        QVERIFY(eventually([&] { return !desktop.opened.isEmpty(); }));
        QCOMPARE(desktop.opened.first(), QUrl::fromLocalFile(QFileInfo(*section->localCopy(1)).absolutePath()));
    }

    // Runs on a session bus of its own, on which nothing can be started (tests/UI/CMakeLists.txt).
    void showInFolderAsksTheFileManager()
    {
        // On a shared session bus a real file manager could hold the name that the fake has to
        // register, and the second half needs a bus where nobody answers.
        if (qEnvironmentVariableIsEmpty("KOVRA_TEST_OWN_SESSION_BUS"))
            QSKIP("needs a session bus of its own");
        AttachmentsFixture f;
        DesktopRecorder desktop;
        AttachmentsSection* section = f.open();
        f.download(0);
        QAction* show = f.row(0)->shareButton()->menu()->actions()[1];
        const QString copy = *section->localCopy(1);
        {
            FakeFileManager manager;
            QVERIFY(manager.isRegistered());
            show->trigger();
            QVERIFY(eventually([&] { return !manager.shown.isEmpty(); }));
            // The file manager gets a list of URL strings, fully percent-encoded, so a space in
            // the path would arrive as %20.
            QCOMPARE(manager.shown, QList<QStringList>{{QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded)}});
            // The file manager answered: nothing else opens.
            QTest::qWait(100);
            // A mistaken fallback to the folder could come a little after the answer, so the list
            // is checked only after the wait.
            QVERIFY(desktop.opened.isEmpty());
        }
        // Nobody owns the name any more: the folder opens instead.
        show->trigger();
        QVERIFY(eventually([&] { return !desktop.opened.isEmpty(); }));
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(copy).absolutePath())});
    }

    void saveMovesTheCopy()
    {
        AttachmentsFixture f;
        AttachmentsSection* section = f.open();
        QTemporaryDir target;
        // Makes the dialog start in a temporary folder, so that accepting its suggestion writes
        // nothing among the user's files.
        section->setSaveFolder(target.path());
        f.download(0);
        const QString copy = *section->localCopy(1);
        f.row(0)->saveButton()->click();
        QFileDialog* dialog = section->saveDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->directory().absolutePath(), QDir(target.path()).absolutePath());
        QCOMPARE(dialog->selectedFiles().value(0), QDir(target.path()).absoluteFilePath(QStringLiteral("notes.txt")));
        // QFileDialog declares accept as protected while QDialog has it public. The call through
        // the base is virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
        // The local copy is forgotten once the move is done. With no file left in the cache, the
        // row loses its share and save buttons until the next download.
        QVERIFY(eventually([&] { return !section->localCopy(1); }));
        QVERIFY(!QFile::exists(copy));
        QFile saved(target.filePath(QStringLiteral("notes.txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("hello\nworld\n"));
        QVERIFY(!f.row(0)->shareButton()->isVisible());
        QVERIFY(!f.row(0)->saveButton()->isVisible());

        // Chosen for replacement: the existing file is replaced whole.
        QFile existing(target.filePath(QStringLiteral("old.txt")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // These are 24 bytes against the 12 of the new content. Writing over the old file without
        // cutting it short would leave a tail, and the comparison below would fail.
        existing.write("older and longer content");
        existing.close();
        // The first save took the local copy away, so the row has to download again before there
        // is anything to save.
        f.download(0);
        f.row(0)->saveButton()->click();
        // Without this option, accept would stop at a question about overwriting that nobody
        // answers.
        section->saveDialog()->setOption(QFileDialog::DontConfirmOverwrite);
        section->saveDialog()->selectFile(existing.fileName());
        static_cast<QDialog*>(section->saveDialog())->accept();
        QVERIFY(eventually([&] { return !section->localCopy(1); }));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("hello\nworld\n"));

        // A cancelled dialog leaves the row as it was.
        f.download(0);
        f.row(0)->saveButton()->click();
        section->saveDialog()->reject();
        DetailSession::settle();
        QVERIFY(section->localCopy(1));
        QVERIFY(f.row(0)->saveButton()->isVisible());
    }

    void failedSaveIsReported()
    {
        AttachmentsFixture f;
        AttachmentsSection* section = f.open();
        QTemporaryDir target;
        // A folder where the file would go: the move fails whoever runs the test.
        QVERIFY(QDir(target.path()).mkpath(QStringLiteral("notes.txt/inside")));
        section->setSaveFolder(target.path());
        f.download(0);
        const QString copy = *section->localCopy(1);
        f.row(0)->saveButton()->click();
        section->saveDialog()->setOption(QFileDialog::DontConfirmOverwrite);
        section->saveDialog()->setFileMode(QFileDialog::AnyFile);
        // The signal is sent by hand because the dialog itself would enter an existing folder
        // instead of returning it as the chosen file. This brings the path straight to the
        // section's save.
        emit section->saveDialog()->fileSelected(target.filePath(QStringLiteral("notes.txt")));
        QVERIFY(f.shown().startsWith(QStringLiteral("Couldn’t Save Attachment: ")));
        // A failed save must not cost the user the download: the file, the section's record of it
        // and the save button all stay, so another try is possible.
        QVERIFY(QFile::exists(copy));
        QCOMPARE(section->localCopy(1), std::optional<QString>(copy));
        QVERIFY(f.row(0)->saveButton()->isVisible());
    }

    void sizeRefusal()
    {
        AttachmentsFixture f;
        // One byte past the limit. No bytes are registered for id 9, as the test expects them
        // never to be asked for.
        f.backend->attachments = {attachment(9, QStringLiteral("huge.iso"), AppSession::attachmentDownloadLimit + 1)};
        AttachmentsSection* section = f.open();
        QVERIFY(eventually([&] { return section->rows().size() == 1; }));
        f.download(0);
        // No request went out: the refusal rests on the size in the list, before anything is
        // downloaded.
        QCOMPARE(f.count("downloadTaskAttachment"), 0);
        QVERIFY(f.shown().startsWith(QStringLiteral("Attachment Too Large")));
        QVERIFY(!f.row(0)->isAvailable());
        QVERIFY(!section->preview());
    }

    // What was downloaded belongs to the task shown: a download that ends after a move to another task opens
    // nothing there.
    void anotherTaskStartsAfresh()
    {
        AttachmentsFixture f;
        f.backend->attachments.append(attachment(20, QStringLiteral("other.txt"), 3));
        // attachment() fills in task 7, so the task is changed afterwards. open still finds its
        // four rows, as this fifth file belongs to task 8.
        f.backend->attachments.last().taskID = 8;
        f.backend->attachmentBytes.insert(20, QByteArray("abc"));
        AttachmentsSection* section = f.open();
        // The move has two things to drop: the finished copy of row 0, made here, and the download
        // of row 1, held below.
        f.download(0);
        section->preview()->close();
        f.backend->script(QStringLiteral("downloadTaskAttachment"), {FakeBehaviour::hold()});
        f.click(1);
        QVERIFY(eventually([&] { return f.backend->heldCount() == 1; }));
        f.pane->setTaskID(8);
        QVERIFY(eventually([&] { return section->rows().size() == 1; }));
        // Both are gone as soon as the new rows are there, while the old reply is still held back.
        QVERIFY(!section->localCopy(1));
        QVERIFY(!section->downloadingID());
        f.backend->releaseHeld();
        DetailSession::settle();
        QVERIFY(!section->preview());
        // Row 0 is now other.txt with id 20; the late bytes of id 2 must not make it look
        // downloaded.
        QVERIFY(!f.row(0)->isAvailable());
    }
};

// The classes with Q_OBJECT are defined in this source file, so their moc output has to be
// included after them.
QTEST_MAIN(TestTaskDetailAttachments)
#include "tst_taskdetailattachments.moc"
