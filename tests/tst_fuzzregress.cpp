// Replays every input kept from the fuzz runs (tests/data/fuzz/table, tests/data/fuzz/settings:
// the minimized corpora and any input that ever crashed a target) through the same readers the
// fuzz targets drive, and the seeds the program's own files give. None may crash or hang.

#include "fixture/Fixture.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzTable.h"
#include "platform/InstallSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

class TestFuzzRegress : public QObject {
    Q_OBJECT

    static QStringList inputs(const QString &kind)
    {
        QStringList out;
        const QDir d(QStringLiteral(LARKDEX_TEST_DATA "/fuzz/") + kind);
        for (const QString &name : d.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            out << d.filePath(name);
        return out;
    }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void cleanupTestCase() { installsettings::SetFilePath(fixture::InstallSettingsFile()); }

    void tableInputs()
    {
        const QStringList files = inputs(QStringLiteral("table"));
        QVERIFY(files.size() > 10);
        QTemporaryDir dir;
        QElapsedTimer timer;
        timer.start();
        for (const QString &f : files)
            fuzztable::Run(dir.path(), read(f));
        qInfo("%lld table inputs in %lld ms", qint64(files.size()), timer.elapsed());
    }

    void settingsInputs()
    {
        const QStringList files = inputs(QStringLiteral("settings"));
        QVERIFY(files.size() > 10);
        QTemporaryDir dir;
        for (const QString &f : files)
            fuzzsettings::Run(dir.path(), read(f));
    }
};

LARKDEX_TEST_MAIN(TestFuzzRegress)
#include "tst_fuzzregress.moc"
