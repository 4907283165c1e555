// A child process saves a table in a loop and is killed at random moments;
// after every kill the file must open as a complete table, old or new.

#include "fixture/Fixture.h"

#include "store/ClientTable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Runs both as the test and, when ChildVar is set in the environment, as the child that the test
// kills. main picks the role from that variable, and the test starts its own executable with the
// variable set to a temporary directory. The child reopens crash.cds, takes the generation from
// its first row, then loops forever: it raises the generation, rewrites every row through
// setGeneration, saves, saves a full copy every fourth generation, and prints one line per
// finished save. The test kills it after a random delay in each of eight rounds. It then checks
// the file and the copy with checkComplete and checks that the generation never goes down.
const char *const ChildVar = "LARKDEX_TABLECRASH_CHILD";

// Child and test share these four fields, and Fields(0) to Fields(3) below follow this order: ID,
// Name, Gen, Pic.
FieldDefList layout()
{
    return {
        {QStringLiteral("ID"), FieldType::AutoInc, 0, false, true},
        {QStringLiteral("Name"), FieldType::Text, 40, false, false},
        {QStringLiteral("Gen"), FieldType::Int64, 0, false, false},
        {QStringLiteral("Pic"), FieldType::Blob, 0, false, false},
    };
}

// The row count follows the generation, so a half-written save would show the wrong count. Gen 8
// gives 10 + 1 = 11 rows, gen 13 gives 10 + 6 = 16, and counts cycle through 10 to 16.
int rowsFor(qint64 gen) { return 10 + int(gen % 7); }

// The size depends only on the id (id 3 gives 3000 + 51 = 3051 bytes). The fill letter depends on
// gen + id, so gen 4, id 3 gives 'A' + 7 = 'H', and a blob from another generation compares
// unequal.
QByteArray blobFor(qint64 gen, int id) { return QByteArray(3000 + id * 17, char('A' + (gen + id) % 26)); }

// Every row carries the generation of the last complete save.
void setGeneration(TClientTable &t, qint64 gen)
{
    // Surplus rows go from the end, one Last and Delete at a time, until the count fits
    // rowsFor(gen).
    while (t.RecordCount() > rowsFor(gen)) {
        t.Last();
        t.Delete();
    }
    // Appended rows take their ID from the AutoInc field, and the loop below overwrites the
    // placeholder name before the same save.
    while (t.RecordCount() < rowsFor(gen)) {
        t.Append();
        t.Fields(1).SetAsString(QStringLiteral("new"));
        t.Post();
    }
    for (t.First(); !t.Eof(); t.Next()) {
        t.Edit();
        const int id = t.Fields(0).AsInteger();
        t.Fields(1).SetAsString(QStringLiteral("row %1 of %2").arg(id).arg(gen));
        t.Fields(2).SetAsLargeInt(gen);
        // checkComplete compares blobs only for these ids, since the others may still hold an
        // earlier generation's blob.
        if (id % 3 == 0)
            t.Fields(3).SetAsBytes(blobFor(gen, id));   // others keep their blob untouched
        t.Post();
    }
}

int childMain(const QString &dir)
{
    const QString path = dir + QStringLiteral("/crash.cds");
    const QString copy = dir + QStringLiteral("/copy.cds");
    TClientTable t(layout());
    t.SetFileName(path);
    // After a kill the child goes on with the surviving file; only the first round creates it.
    if (QFileInfo::exists(path))
        t.Open();
    else
        t.CreateDataSet();
    qint64 gen = 0;
    // Starting from the stored generation keeps generations rising across kills, so the test can
    // compare them between rounds.
    if (t.RecordCount() > 0) {
        t.First();
        gen = t.Fields(2).AsLargeInt();
    }
    for (;;) {
        ++gen;
        setGeneration(t, gen);
        // A kill may land anywhere inside this call; the test then expects either the previous or
        // the new generation.
        t.SaveToFile();
        if (gen % 4 == 0)
            t.SaveToFile(copy);   // whole copy over the last one
        // The line is printed only after the saves return, so each line counts one completed
        // generation. The flush makes it reach the parent at once, which waitForReadyRead in the
        // test depends on.
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}

}   // namespace

class TestTableCrash : public QObject {
    Q_OBJECT

    // The table is complete: one generation throughout, its row count, its blobs.
    static void checkComplete(const QString &path, bool external)
    {
        // external selects OpenExternal, which the test uses for the copy.
        TClientTable t(layout());
        if (external) {
            t.OpenExternal(path);
        } else {
            t.SetFileName(path);
            t.Open();
        }
        // An empty table counts as incomplete.
        QVERIFY(t.RecordCount() > 0);
        t.First();
        // The first row's generation is what every row, and the row count, must match.
        const qint64 gen = t.Fields(2).AsLargeInt();
        QCOMPARE(t.RecordCount(), rowsFor(gen));
        for (; !t.Eof(); t.Next()) {
            const int id = t.Fields(0).AsInteger();
            QCOMPARE(t.Fields(2).AsLargeInt(), gen);
            QCOMPARE(t.Fields(1).AsString(), QStringLiteral("row %1 of %2").arg(id).arg(gen));
            if (id % 3 == 0)
                QCOMPARE(t.Fields(3).AsBytes(), blobFor(gen, id));
        }
        t.Cancel();
    }

private slots:
    void killedWhileSaving()
    {
        QTemporaryDir dir;
        // Seeded once from the global generator, so each run kills at different moments.
        QRandomGenerator rng(QRandomGenerator::global()->generate());
        qint64 lastGen = 0;
        int saves = 0;
        for (int round = 0; round < 8; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(ChildVar), dir.path());
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted(5000));
            // The first round must have written the file once before it is killed.
            QVERIFY(child.waitForReadyRead(10000));
            QElapsedTimer run;
            run.start();
            // Kill delay of 20 to 319 ms, since bounded(300) yields 0 to 299.
            const int ms = 20 + int(rng.bounded(300));
            // Waits in slices until the deadline. If the child exits early, for example with
            // status 2 after a TableError, the loop stops at once.
            while (run.elapsed() < ms && child.state() == QProcess::Running)
                child.waitForReadyRead(ms - int(run.elapsed()));
            child.kill();   // SIGKILL
            QVERIFY(child.waitForFinished(5000));
            // Each line is one save that returned in the child before the kill.
            saves += int(child.readAllStandardOutput().count('\n'));

            const QString path = dir.filePath(QStringLiteral("crash.cds"));
            checkComplete(path, false);
            TClientTable t(layout());
            t.SetFileName(path);
            t.Open();
            // checkComplete has already shown the table non-empty and of one generation, so the
            // first row stands for all.
            const qint64 gen = t.Fields(2).AsLargeInt();
            QVERIFY(gen >= lastGen);   // never older than a save that completed
            lastGen = gen;
            t.Close();
            // The copy exists only once a generation divisible by 4 has been saved.
            if (QFileInfo::exists(dir.filePath(QStringLiteral("copy.cds"))))
                checkComplete(dir.filePath(QStringLiteral("copy.cds")), true);
        }
        // More than eight saves across eight rounds means the kills did not all land during the
        // first save of a round.
        QVERIFY(saves > 8);
        // at most the one temporary file of the write that was killed last
        const QStringList left = QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.size() <= 1, qPrintable(left.join(QLatin1Char(' '))));
        qInfo("%d saves completed across the kills, last generation %lld", saves, lastGen);
    }
};

int main(int argc, char **argv)
{
    // The child needs no GUI, so it only builds a QCoreApplication. A TableError ends it with code
    // 2 and the message on stderr.
    if (qEnvironmentVariableIsSet(ChildVar)) {
        QCoreApplication app(argc, argv);
        try {
            return childMain(qEnvironmentVariable(ChildVar));
        } catch (const TableError &e) {
            std::fprintf(stderr, "child: %s\n", qPrintable(e.text));
            return 2;
        }
    }
    // The test side runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    fixture::InitTestProcess();
    TestTableCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_tablecrash.moc"
