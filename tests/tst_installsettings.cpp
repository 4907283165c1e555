#include "fixture/Fixture.h"

#include "platform/InstallSettings.h"

#include <QFile>
#include <QStandardPaths>
#include <sys/stat.h>

namespace is = installsettings;

class TestInstallSettings : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { is::SetFilePath(fixture::InstallSettingsFile()); }

    void testsUseATemporaryFile()
    {
        const QString real = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(!is::FilePath().startsWith(real));
        QCOMPARE(is::FilePath(), fixture::InstallSettingsFile());
    }

    void defaultPathIsInTheConfigFolder()
    {
        is::SetFilePath(QString());   // only looked at, never created here
        QCOMPARE(is::FilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                     + QStringLiteral("/larkdex.conf"));
    }

    void missingFileIsCreatedOwnerOnly()
    {
        fixture::TempDataFolder folder;
        const QString path = folder.File(QStringLiteral("conf/larkdex.conf"));
        is::SetFilePath(path);
        QCOMPARE(is::LanPassword(), QString());
        QCOMPARE(is::ApplicationKey(), QString());
        QCOMPARE(is::ApplicationSecret(), QString());
        QCOMPARE(is::StorePage(), QString());
        QVERIFY(QFile::exists(path));
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);

        // Every key is written, the secrets empty.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (const char *line : {"SharePassword=\n", "ApplicationKey=\n", "ApplicationSecret=\n",
                                 "StorePageAddress=\n", "RedirectPort=8880\n", "AuthUrl=https://",
                                 "TokenUrl=https://", "CalendarBaseUrl=https://", "RevokeUrl=https://"})
            QVERIFY2(text.contains(QLatin1String(line)), line);
    }

    void endPointDefaults()
    {
        fixture::TempDataFolder folder;
        is::SetFilePath(folder.File(QStringLiteral("larkdex.conf")));
        QCOMPARE(is::AuthUrl(), QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
        QCOMPARE(is::TokenUrl(), QStringLiteral("https://oauth2.googleapis.com/token"));
        QCOMPARE(is::CalendarBaseUrl(), QStringLiteral("https://www.googleapis.com/calendar/v3"));
        QCOMPARE(is::RevokeUrl(), QStringLiteral("https://oauth2.googleapis.com/revoke"));
        QCOMPARE(is::RedirectPort(), 8880);
    }

    void existingFileIsRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("password") << QByteArray("[Lan]\nSharePassword=s3cret\n") << is::LanSharePassword << "s3cret";
        QTest::newRow("quoted with comma and semicolon")
            << QByteArray("[Lan]\nSharePassword=\"a,b;c \"\n") << is::LanSharePassword << "a,b;c ";
        QTest::newRow("comment is no value")
            << QByteArray("[Cloud]\n; ApplicationKey=nope\nApplicationKey=key-1\n") << is::CloudAppKey << "key-1";
        QTest::newRow("end point set") << QByteArray("[Cloud]\nTokenUrl=http://127.0.0.1:9/token\n")
                                       << is::CloudTokenUrl << "http://127.0.0.1:9/token";
        QTest::newRow("empty end point means default") << QByteArray("[Cloud]\nAuthUrl=\n")
                                                       << is::CloudAuthUrl << "https://accounts.google.com/o/oauth2/v2/auth";
        QTest::newRow("store page") << QByteArray("[Help]\nStorePageAddress=https://shop.example/larkdex\n")
                                    << is::StorePageAddress << "https://shop.example/larkdex";
        QTest::newRow("missing secret") << QByteArray("[Lan]\n") << is::CloudSecret << "";
    }

    void existingFileIsRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        fixture::TempDataFolder folder;
        const QString path = folder.File(QStringLiteral("larkdex.conf"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        is::SetFilePath(path);
        QCOMPARE(is::Value(key.toLatin1().constData()), expected);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);   // an existing file is left as it is
    }

    void redirectPortFromFile()
    {
        fixture::SetInstallSetting(is::CloudRedirectPort, QStringLiteral("18880"));
        QCOMPARE(is::RedirectPort(), 18880);
        fixture::SetInstallSetting(is::CloudRedirectPort, QStringLiteral("0"));
        QCOMPARE(is::RedirectPort(), 0);   // any free port
        fixture::SetInstallSetting(is::CloudRedirectPort, QStringLiteral("none"));
        QCOMPARE(is::RedirectPort(), 8880);
        fixture::SetInstallSetting(is::CloudRedirectPort, QStringLiteral("70000"));
        QCOMPARE(is::RedirectPort(), 8880);
    }
};

LARKDEX_TEST_MAIN(TestInstallSettings)
#include "tst_installsettings.moc"
