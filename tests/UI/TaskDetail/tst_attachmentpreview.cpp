// The attachment preview window on its own: it closes from the keyboard as the desktop's viewers do, and a picture
// the reader cannot decode says so, names the file and offers to save it. Pictures go to the build folder.

#include "../UITesting.h"

#include "UI/TaskDetail/AttachmentPreviewWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString written(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A PNG's signature over bytes no decoder takes.
const QByteArray brokenPicture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x');

QString shownText(const QWidget* window)
{
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window))
            texts.append(label->text());
    return texts.join(u'\n');
}

} // namespace

class TestAttachmentPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void closesFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<AttachmentFiles::Route>("route");
        QTest::addColumn<QKeyCombination>("key");
        for (const auto& [key, keyName] : {std::pair(QKeyCombination(Qt::Key_Escape), "Escape"),
                                           std::pair(QKeyCombination(Qt::ControlModifier, Qt::Key_W), "Ctrl+W")}) {
            QTest::addRow("text, %s", keyName) << QStringLiteral("notes.txt") << AttachmentFiles::Route::text << key;
            QTest::addRow("broken picture, %s", keyName)
                << QStringLiteral("photo.png") << AttachmentFiles::Route::image << key;
            QTest::addRow("program, %s", keyName)
                << QStringLiteral("setup.exe") << AttachmentFiles::Route::keptBack << key;
        }
    }
    // Whatever has the focus inside it: the text view, the Save button or the window itself.
    void closesFromTheKeyboard()
    {
        QFETCH(QString, name);
        QFETCH(AttachmentFiles::Route, route);
        QFETCH(QKeyCombination, key);
        QTemporaryDir folder;
        const QString path =
            written(folder, name, route == AttachmentFiles::Route::image ? brokenPicture : QByteArray("one\ntwo\n"));
        QPointer<AttachmentPreviewWindow> window = new AttachmentPreviewWindow(path, name, route);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QCOMPARE(focused->window(), window.data());
        QTest::keyClick(focused, key.key(), key.keyboardModifiers());
        QTRY_VERIFY(window.isNull());
    }

    // An image the decoder refuses: a window of readable size that says the picture can't be shown, names the file
    // with its size and type, and saves a copy where the user picks (the downloaded file stays for the row).
    void aPictureThatCannotBeShownOffersSave()
    {
        QTemporaryDir folder;
        QTemporaryDir target;
        const QString path = written(folder, QStringLiteral("holiday.png"), brokenPicture);
        QPointer<AttachmentPreviewWindow> window =
            new AttachmentPreviewWindow(path, QStringLiteral("Holiday <i>2026.png"), AttachmentFiles::Route::image);
        window->setSaveFolder(target.path());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY2(window->width() >= 300 && window->height() >= 120,
                 qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
        QVERIFY(!window->imageLabel());
        QVERIFY(window->messageLabel()->text().startsWith(QStringLiteral("This picture can’t be shown")));
        const QString shown = shownText(window);
        QVERIFY2(shown.contains(QStringLiteral("Holiday <i>2026.png")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("208 bytes")), qPrintable(shown));
        QPushButton* save = window->saveButton();
        QVERIFY(save && save->isVisibleTo(window));
        QCOMPARE(save->text(), QStringLiteral("Save…"));
        UITesting::savePicture(window, QStringLiteral("preview-broken-picture"));

        save->click();
        QFileDialog* dialog = window->saveDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->directory().absolutePath(), QDir(target.path()).absolutePath());
        QCOMPARE(dialog->selectedFiles().value(0),
                 QDir(target.path()).absoluteFilePath(QStringLiteral("Holiday <i>2026.png")));
        static_cast<QDialog*>(dialog)->accept();
        QFile saved(target.filePath(QStringLiteral("Holiday <i>2026.png")));
        QTRY_VERIFY(saved.exists());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), brokenPicture);
        QVERIFY(QFile::exists(path));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"holiday.png"});
    }

    // A save that cannot be written says why, and leaves the downloaded file where it was.
    void aFailedSaveSaysWhy()
    {
        QTemporaryDir folder;
        QTemporaryDir target;
        const QString path = written(folder, QStringLiteral("setup.exe"), QByteArray("MZ"));
        AttachmentPreviewWindow window(path, QStringLiteral("setup.exe"), AttachmentFiles::Route::keptBack);
        window.show();
        // A folder where the file would go: the save fails whoever runs the test.
        QVERIFY(QDir(target.path()).mkpath(QStringLiteral("setup.exe/inside")));
        QVERIFY(!window.saveCopy(target.filePath(QStringLiteral("setup.exe"))));
        QMessageBox* box = window.findChild<QMessageBox*>();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Couldn’t Save Attachment"));
        QVERIFY(!box->informativeText().isEmpty());
        QVERIFY(QFile::exists(path));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"setup.exe"});
        box->close();
    }
};

QTEST_MAIN(TestAttachmentPreview)
#include "tst_attachmentpreview.moc"
