/*
 * Tests the install-settings module: where its file lives, how a missing file and its folders are
 * created owner-only, how existing files are parsed, and how unusable files or values become one
 * message each while defaults stay in use. Each test points the module at a file in a temporary
 * folder with SetFilePath, then calls Load, a typed getter, Value or Number. Load returns problem
 * messages, and an empty list means the file was used. The LAN link's options and a Snapshot are
 * checked to read the same values from one read of the file.
 */
#include "fixture/Fixture.h"

#include "platform/InstallSettings.h"
#include "platform/LanLink.h"
#include "store/FileCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Replaces any old file with content, then sets the mode with chmod after closing. chmod ignores
// the umask, so the file ends with exactly the given bits. A failed open returns from this helper
// only, but the failure is still recorded for the running test.
void writeFile(const QString &path, const QByteArray &content, int mode)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
}

}   // namespace

namespace is = installsettings;

class TestInstallSettings : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function. It points the module back at the fixture's file so a later
    // test never reads a temporary folder that is already gone, or the default location.
    void cleanup() { is::SetFilePath(fixture::InstallSettingsFile()); }

    // Guards every other test: if the path lay under the real config location, the tests that
    // create files would write into the user's own settings.
    void testsUseATemporaryFile()
    {
        const QString real = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(!is::FilePath().startsWith(real));
        QCOMPARE(is::FilePath(), fixture::InstallSettingsFile());
    }

    void defaultPathIsInTheConfigFolder()
    {
        is::SetFilePath(QString());   // only looked at, never created here
        // The default is the writable application config folder joined with the file name.
        QCOMPARE(is::FilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/larkdex.conf"));
    }

    // A missing file, and its missing conf folder, is created by the first getter call with mode
    // 0600. Every key is written, the secrets empty and the end points and port with their
    // defaults.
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
        // Masking with 0777 keeps just the permission bits and drops the file-type bits from
        // st_mode.
        QCOMPARE(int(st.st_mode & 0777), 0600);

        // Every key is written, the secrets empty.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Each entry is a substring test; for the end-point keys only the https prefix is checked,
        // not the whole address.
        for (const char *line :
             {"SharePassword=\n", "ApplicationKey=\n", "ApplicationSecret=\n", "StorePageAddress=\n", "RedirectPort=8880\n",
              "AuthUrl=https://", "TokenUrl=https://", "CalendarBaseUrl=https://", "RevokeUrl=https://"})
            QVERIFY2(text.contains(QLatin1String(line)), line);
    }

    // A freshly created file gives these end points and port 8880 as its defaults.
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

    // Rows cover a quoted value keeping its comma, semicolon and trailing space; a line starting
    // with a semicolon being a comment; an empty end point falling back to its default; and a key
    // absent from the file reading empty.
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
        QTest::newRow("end point set") << QByteArray("[Cloud]\nTokenUrl=http://127.0.0.1:9/token\n") << is::CloudTokenUrl
                                       << "http://127.0.0.1:9/token";
        QTest::newRow("empty end point means default")
            << QByteArray("[Cloud]\nAuthUrl=\n") << is::CloudAuthUrl << "https://accounts.google.com/o/oauth2/v2/auth";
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
            // Owner-only, so the secrets check does not reject the file and Load has no problem to
            // report.
            QVERIFY(f.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            f.write(content);
        }
        is::SetFilePath(path);
        QCOMPARE(is::Load(), QStringList());
        // The key travels through the data table as a QString and is turned back into the char
        // pointer that Value takes.
        QCOMPARE(is::Value(key.toLatin1().constData()), expected);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Comparing the bytes shows Load does not rewrite an existing file, unlike a missing one,
        // which gets every key.
        QCOMPARE(f.readAll(), content);   // an existing file is left as it is
    }

    void createdAtStart()
    {
        fixture::TempDataFolder folder;
        const QString path = folder.File(QStringLiteral("new/larkdex.conf"));
        is::SetFilePath(path);
        // Load also creates a missing file and the missing new folder on its way; creating it is
        // not reported as a problem.
        QCOMPARE(is::Load(), QStringList());   // nothing read yet, but the file is there
        QVERIFY(QFile::exists(path));
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    // kind picks how the file is built below, and words is text the single problem message must
    // hold.
    void unusableFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        // clang-format off
        QTest::newRow("fifo") << "fifo" << "named pipe";
        QTest::newRow("folder") << "folder" << "folder";
        QTest::newRow("socket") << "socket" << "socket";
        QTest::newRow("symbolic link") << "symlink" << "symbolic link";
        QTest::newRow("not parseable") << "garbage" << "line 3 is not understood";
        QTest::newRow("unclosed quote") << "quote" << "no closing quote";
        QTest::newRow("not UTF-8") << "latin1" << "not valid UTF-8";
        // clang-format on
    }

    // Each unusable file gives exactly one message naming the path, leaves the settings empty and
    // still serves defaults. Opening a FIFO for reading with no writer blocks, so the time limit
    // shows Load does not wait on it.
    void unusableFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, words);
        fixture::TempDataFolder folder;
        const QString path = folder.File(QStringLiteral("larkdex.conf"));
        const QByteArray native = QFile::encodeName(path);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "socket") {
            // Binding a Unix socket to the path creates a socket entry there, and closing the
            // descriptor leaves that entry in place.
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            qstrncpy(addr.sun_path, native.constData(), sizeof addr.sun_path);
            QCOMPARE(::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
            ::close(s);
        } else if (kind == "symlink") {
            writeFile(folder.File(QStringLiteral("real.conf")), "[Lan]\nSharePassword=x\n", 0600);
            // The link targets a well-formed regular file yet is still rejected, so the link
            // itself is what makes the path unusable.
            QVERIFY(QFile::link(folder.File(QStringLiteral("real.conf")), path));
        } else if (kind == "garbage") {
            writeFile(path, "[Lan]\nSharePassword=x\nthis is no setting\n", 0600);
        } else if (kind == "quote") {
            writeFile(path, "[Lan]\nSharePassword=\"x\n", 0600);
        } else if (kind == "latin1") {
            writeFile(path, "[Lan]\nSharePassword=\xe9t\xe9\n", 0600);
        }
        is::SetFilePath(path);
        QElapsedTimer timer;
        timer.start();
        const QStringList problems = is::Load();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(path) && problems.first().contains(words), qPrintable(problems.first()));
        QCOMPARE(is::LanPassword(), QString());   // empty settings
        QCOMPARE(is::AuthUrl(), QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
        QVERIFY(timer.elapsed() < 3000);
        // The expected value is true only for the garbage, quote and latin1 rows. So Load leaves
        // the FIFO, folder, socket and link in place rather than replacing them with a new file,
        // and keeps the three damaged regular files.
        QCOMPARE(filecheck::KindOf(path) == filecheck::Kind::Regular,
                 false || kind == "garbage" || kind == "quote" || kind == "latin1");
    }

    // A group- and world-readable file holding a secret gives one message naming the path, the
    // mode found and the mode wanted, never the secret itself. The secrets read empty while the
    // other keys are still used.
    void secretsNeedAnOwnerOnlyFile()
    {
        fixture::TempDataFolder folder;
        const QString path = folder.File(QStringLiteral("larkdex.conf"));
        writeFile(path, "[Lan]\nSharePassword=s3cret\n[Help]\nStorePageAddress=https://shop.example\n", 0644);
        is::SetFilePath(path);
        const QStringList problems = is::Load();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(path) && problems.first().contains(QStringLiteral("0644")) &&
                     problems.first().contains(QStringLiteral("0600")),
                 qPrintable(problems.first()));
        QVERIFY(!problems.first().contains(QStringLiteral("s3cret")));
        QCOMPARE(is::LanPassword(), QString());
        QCOMPARE(is::StorePage(), QStringLiteral("https://shop.example"));   // not a secret
        ::chmod(QFile::encodeName(path).constData(), 0600);
        // Load must be called again to see the new mode; after that the secret is read.
        QCOMPARE(is::Load(), QStringList());
        QCOMPARE(is::LanPassword(), QStringLiteral("s3cret"));
        // no secret in it: a readable file is fine
        writeFile(path, "[Help]\nStorePageAddress=https://shop.example\n", 0644);
        QCOMPARE(is::Load(), QStringList());
    }

    // Editors that write a byte-order mark first: the file is read as any other.
    void byteOrderMarkAccepted()
    {
        fixture::TempDataFolder folder;
        const QString path = folder.File(QStringLiteral("larkdex.conf"));
        // The three leading bytes are the mark the comment above names, and every line ends with a
        // carriage return before its newline.
        writeFile(path, "\xEF\xBB\xBF[Lan]\r\nSharePassword=s3cret\r\nMaxStreamMB=8\r\n", 0600);
        is::SetFilePath(path);
        QCOMPARE(is::Load(), QStringList());
        QCOMPARE(is::LanPassword(), QStringLiteral("s3cret"));
        QCOMPARE(is::Value(is::LanMaxStreamMB), QStringLiteral("8"));
    }

    // Each row gives the file text, two fragments the message must hold, the setting's constant
    // and the value Value must return afterwards.
    void unusableValuesAreNamed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");       // as the message names it
        QTest::addColumn<QString>("instead");   // what the message says is used
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("used");
        // clang-format off
        QTest::newRow("negative size") << QByteArray("[Lan]\nMaxStreamMB=-5\n") << "MaxStreamMB under [Lan]"
                                       << "1024 is used instead" << is::LanMaxStreamMB << "1024";
        // Zero is rejected like a negative size, so the smallest accepted size is 1.
        QTest::newRow("zero size") << QByteArray("[Lan]\nMaxStreamMB=0\n") << "MaxStreamMB under [Lan]"
                                   << "1024 is used instead" << is::LanMaxStreamMB << "1024";
        QTest::newRow("size in letters") << QByteArray("[Lan]\nMaxStreamMB=abc\n") << "MaxStreamMB under [Lan]"
                                         << "1024 is used instead" << is::LanMaxStreamMB << "1024";
        // clang-format on
        // clang-format off
        QTest::newRow("port beyond any number") << QByteArray("[Lan]\nDiscoveryPort=99999999999\n")
                                                << "DiscoveryPort under [Lan]" << "28340 is used instead"
                                                << is::LanDiscoveryPort << "28340";
        // clang-format on
        // clang-format off
        QTest::newRow("time-out in letters") << QByteArray("[Lan]\nHandshakeTimeout=abc\n")
                                             << "HandshakeTimeout under [Lan]" << "10000 is used instead"
                                             << is::LanHandshakeTimeout << "10000";
        // 65536 is one past the largest 16-bit port, so the default 8880 takes its place.
        QTest::newRow("port one too high") << QByteArray("[Cloud]\nRedirectPort=65536\n") << "RedirectPort under [Cloud]"
                                           << "8880 is used instead" << is::CloudRedirectPort << "8880";
        // clang-format on
        QTest::newRow("key given twice") << QByteArray("[Lan]\nSharePassword=pass-one\n; again\nSharePassword=pass-two\n")
                                         << "SharePassword under [Lan] is given twice (lines 2 and 4)"
                                         << "the value of line 4 is used" << is::LanSharePassword << "pass-two";
        // The NUL is added by concatenation because a C string literal would end at it. The
        // message names the key but not the value, and the secret then counts as empty.
        QTest::newRow("NUL in a secret") << QByteArray("[Cloud]\nApplicationSecret=\"s3cr") + '\0' + QByteArray("et\"\n")
                                         << "ApplicationSecret under [Cloud] holds a NUL character"
                                         << "it counts as empty" << is::CloudSecret << "";
    }

    // Each is said once, naming the file, the key and what is used in its place; the rest of
    // the file is used.
    void unusableValuesAreNamed()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, instead);
        QFETCH(QString, setting);
        QFETCH(QString, used);
        fixture::TempDataFolder folder;
        const QString path = folder.File(QStringLiteral("larkdex.conf"));
        // The appended Help section lets the test show that the rest of the file is still used
        // after a bad value.
        writeFile(path, text + "[Help]\nStorePageAddress=https://shop.example\n", 0600);
        is::SetFilePath(path);
        const QStringList problems = is::Load();
        QCOMPARE(problems.size(), 1);
        const QString p = problems.first();
        QVERIFY2(p.contains(path) && p.contains(key) && p.contains(instead), qPrintable(p));
        // No secret is shown.
        QVERIFY2(!p.contains(QStringLiteral("s3cr")) && !p.contains(QStringLiteral("pass-")), qPrintable(p));
        // Value returns the value in use, so after a bad number it gives the default as text.
        QCOMPARE(is::Value(setting.toLatin1().constData()), used);
        // toLongLong sets number, and the comma expression makes that flag the condition. Number
        // is checked only when the used value is numeric, so the empty NUL row skips it.
        if (bool number = false; used.toLongLong(&number), number)
            QCOMPARE(is::Number(setting.toLatin1().constData()), used.toLongLong());
        QCOMPARE(is::StorePage(), QStringLiteral("https://shop.example"));
        // The LAN link takes the value used and has nothing more to say of it.
        QCOMPARE(TLanOptions::FromInstallSettings().Problems, QStringList());
    }

    // Made owner-only whatever the umask, each folder on the way that was missing.
    void settingsFolderIsOwnerOnly()
    {
        // Whatever the umask: one that takes nothing, one that takes the owner's bits too.
        for (const mode_t mask : {mode_t(0), mode_t(0277)}) {
            // A new folder for each mask, so both folders are missing each time EnsureFile runs.
            fixture::TempDataFolder folder;
            const QString path = folder.File(QStringLiteral("config/larkdex/larkdex.conf"));
            is::SetFilePath(path);
            // The umask is changed around EnsureFile alone and restored at once. With 0277, plain
            // creation would give 0500 folders and a 0400 file, so the 0700 and 0600 checks show
            // that the modes are set explicitly.
            const mode_t old = ::umask(mask);
            const bool made = is::EnsureFile();
            ::umask(old);
            QVERIFY(made);
            // Gives -1 when stat fails, so a missing entry fails the comparison instead of
            // matching by chance.
            auto modeOf = [&](const QString &name) {
                struct stat st {};
                return ::stat(QFile::encodeName(folder.File(name)).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
            };
            for (const char *dir : {"config", "config/larkdex"})
                QCOMPARE(modeOf(QLatin1String(dir)), 0700);
            QCOMPARE(modeOf(QStringLiteral("config/larkdex/larkdex.conf")), 0600);
        }
    }

    // Every number the LAN link takes comes from one read of the file; a snapshot keeps what it
    // read when the file changes after it.
    void lanOptionsFromOneRead()
    {
        fixture::TempDataFolder folder;
        const QString path = folder.File(QStringLiteral("larkdex.conf"));
        writeFile(path,
                  "[Lan]\nDiscoveryPort=4001\nStreamPort=4002\nDiscoveryTimeout=51\nHandshakeTimeout=101\n"
                  "IdleTimeout=3600000\nMaxStreamMB=3\nMaxPaired=1000\nDiscoveryTargets=\"127.0.0.1:4003\"\n",
                  0600);
        is::SetFilePath(path);
        // The Snapshot is taken before FromInstallSettings and before the file is rewritten below;
        // its later Number calls show what it read at that point.
        const is::Snapshot before;
        const TLanOptions o = TLanOptions::FromInstallSettings();
        QCOMPARE(o.DiscoveryPort, quint16(4001));
        QCOMPARE(o.StreamPort, quint16(4002));
        QCOMPARE(o.DiscoveryTimeoutMs, 51);
        QCOMPARE(o.HandshakeTimeoutMs, 101);
        QCOMPARE(o.IdleTimeoutMs, 3600000);
        // MaxStreamMB is in mebibytes: 3 shifted left by 20 is 3145728 bytes.
        QCOMPARE(o.MaxStreamBytes, qint64(3) << 20);
        QCOMPARE(o.MaxPairedSessions, 1000);
        QCOMPARE(o.DiscoveryTargets.size(), 1);
        // The quoted target is parsed as host and port, and the port 4003 lands in the pair's
        // second member.
        QCOMPARE(o.DiscoveryTargets.first().second, quint16(4003));
        QCOMPARE(o.Problems, QStringList());
        // The rewritten file holds only DiscoveryPort, so a fresh read gives 4004 and falls back
        // to the default 16 for MaxPaired, while the snapshot still answers 4001 and 1000.
        writeFile(path, "[Lan]\nDiscoveryPort=4004\n", 0600);
        QCOMPARE(before.Number(is::LanDiscoveryPort), 4001);
        QCOMPARE(before.Number(is::LanMaxPaired), 1000);
        QCOMPARE(is::Number(is::LanDiscoveryPort), 4004);
        QCOMPARE(is::Number(is::LanMaxPaired), 16);   // not set: the default
    }

    void redirectPortFromFile()
    {
        // SetInstallSetting writes into the fixture's file, and RedirectPort reads the value again
        // on each call, so each pair sees the value just written.
        fixture::SetInstallSetting(is::CloudRedirectPort, QStringLiteral("18880"));
        QCOMPARE(is::RedirectPort(), 18880);
        fixture::SetInstallSetting(is::CloudRedirectPort, QStringLiteral("0"));
        QCOMPARE(is::RedirectPort(), 0);   // any free port
        fixture::SetInstallSetting(is::CloudRedirectPort, QStringLiteral("none"));
        // Text that is no number and a port above 65535 both fall back to 8880, while 0 is
        // accepted as it stands.
        QCOMPARE(is::RedirectPort(), 8880);
        fixture::SetInstallSetting(is::CloudRedirectPort, QStringLiteral("70000"));
        QCOMPARE(is::RedirectPort(), 8880);
    }
};

LARKDEX_TEST_MAIN(TestInstallSettings)
#include "tst_installsettings.moc"
