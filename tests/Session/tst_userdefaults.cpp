#include "Session/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestUserDefaults : public QObject
{
    Q_OBJECT

private slots:
    // Values come back with the type they were written with, also after the file is read again.
    void valuesKeepTheirType()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.json"));
        {
            const auto settings = UserDefaults::openFile(path);
            settings->setValue(QStringLiteral("serverAddress"), QStringLiteral("https://tasks.example.org/"));
            settings->setValue(QStringLiteral("appearance.interfaceZoom"), 1.25);
            settings->setValue(QStringLiteral("diagnostics.sendErrorReports"), true);
            settings->setValue(QStringLiteral("count"), 42);
            settings->setValue(QStringLiteral("collapsedProjects"), QVariantList{qint64(3), qint64(-2)});
            settings->setValue(QStringLiteral("numberAsText"), QStringLiteral("1.5"));
            settings->sync();
            QCOMPARE(settings->status(), QSettings::NoError);
        }
        const auto settings = UserDefaults::openFile(path);
        QCOMPARE(settings->status(), QSettings::NoError);
        QCOMPARE(UserDefaults::string(*settings, QStringLiteral("serverAddress")),
                 std::optional(QStringLiteral("https://tasks.example.org/")));
        QCOMPARE(UserDefaults::number(*settings, QStringLiteral("appearance.interfaceZoom")), std::optional(1.25));
        QCOMPARE(UserDefaults::boolean(*settings, QStringLiteral("diagnostics.sendErrorReports")), std::optional(true));
        QCOMPARE(UserDefaults::integer(*settings, QStringLiteral("count")), std::optional<qint64>(42));
        QCOMPARE(UserDefaults::number(*settings, QStringLiteral("count")), std::optional(42.0));
        QCOMPARE(settings->value(QStringLiteral("collapsedProjects")).toList(), (QVariantList{qint64(3), qint64(-2)}));

        // A value of another type reads as no value.
        QCOMPARE(UserDefaults::number(*settings, QStringLiteral("numberAsText")), std::nullopt);
        QCOMPARE(UserDefaults::boolean(*settings, QStringLiteral("count")), std::nullopt);
        QCOMPARE(UserDefaults::integer(*settings, QStringLiteral("appearance.interfaceZoom")), std::nullopt);
        QCOMPARE(UserDefaults::string(*settings, QStringLiteral("count")), std::nullopt);
        QCOMPARE(UserDefaults::string(*settings, QStringLiteral("missing")), std::nullopt);
    }

    // The file is plain JSON, key to value, with the keys exactly as written.
    void theFileIsOneJsonObject()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.json"));
        {
            const auto settings = UserDefaults::openFile(path);
            settings->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
            settings->setValue(QStringLiteral("quickAddMagic.isEnabled"), false);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(R"({"quickAddMagic.isEnabled":false,"workspaceMode":"local"})"));
    }

    void readsAHandWrittenFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"authMethod":"apiToken","appearance.interfaceZoom":"large","showArchivedProjects":true})");
        file.close();
        const auto settings = UserDefaults::openFile(path);
        QCOMPARE(UserDefaults::string(*settings, QStringLiteral("authMethod")),
                 std::optional(QStringLiteral("apiToken")));
        QCOMPARE(UserDefaults::number(*settings, QStringLiteral("appearance.interfaceZoom")), std::nullopt);
        QCOMPARE(UserDefaults::boolean(*settings, QStringLiteral("showArchivedProjects")), std::optional(true));
    }

    void aDamagedFileIsAFormatError()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[1, 2");
        file.close();
        const auto settings = UserDefaults::openFile(path);
        QCOMPARE(settings->status(), QSettings::FormatError);
        QVERIFY(settings->allKeys().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
