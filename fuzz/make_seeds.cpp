// Writes the seed corpora of the fuzz targets from the program's own files: every table of a
// data folder with a few records, one with a journal of a cut-off save, and settings files.
#include "platform/InstallSettings.h"
#include "store/ClientTable.h"
#include "store/Layouts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <sqlite3.h>
#include <cstdio>

namespace {

// Appends rows and sets each field by its type, leaving AutoInc to the table; for r = 2: integers
// 14, boolean false, date 3 March 2024 at 09:02, a 4x4 image of colour (20, 20, 30).
void fill(TClientTable &t, int rows)
{
    for (int r = 0; r < rows; ++r) {
        t.Append();
        for (int i = 0; i < t.FieldCount(); ++i) {
            const FieldDef &d = t.FieldDefs[i];
            switch (d.type) {
            case FieldType::AutoInc:
                break;
            case FieldType::Text:
            case FieldType::Memo:
                t.Fields(i).SetAsString(QString::fromUtf8("Ärger %1 Østergaard").arg(r));
                break;
            case FieldType::Blob: {
                QImage img(4, 4, QImage::Format_RGB32);
                img.fill(qRgb(10 * r, 20, 30));
                t.Fields(i).SetAsImage(img);
                break;
            }
            case FieldType::Boolean:
                t.Fields(i).SetAsBoolean(r % 2);
                break;
            case FieldType::Int32:
            case FieldType::Int64:
                t.Fields(i).SetAsInteger(r * 7);
                break;
            case FieldType::DateTime:
                t.Fields(i).SetAsDateTime(QDateTime(QDate(2024, 1 + r % 12, 1 + r), QTime(9, r)));
                break;
            }
        }
        t.Post();
    }
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void put(const QString &path, const QByteArray &b)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(b);
}

}   // namespace

// Takes two corpus folders; fewer arguments give exit code 2.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_seeds TABLE_CORPUS SETTINGS_CORPUS\n");
        return 2;
    }
    const QDir tables(QString::fromLocal8Bit(argv[1])), settings(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(tables.path());
    QDir().mkpath(settings.path());
    // Tables are built in this work folder and only their bytes are copied out; it is removed
    // after the loop.
    const QString work = tables.filePath(QStringLiteral(".work"));
    QDir().mkpath(work);
    for (const layouts::TableFile &tf : layouts::DataFolderTables()) {
        for (int rows : {0, 3}) {
            const QString path = QDir(work).filePath(tf.file);
            // Removing first lets CreateDataSet start a new file.
            QFile::remove(path);
            TClientTable t(tf.layout());
            t.SetFileName(path);
            t.CreateDataSet();
            fill(t, rows);
            t.Close();
            put(tables.filePath(QStringLiteral("%1-%2").arg(tf.file).arg(rows)), bytesOf(path));
            if (rows == 3 && tf.file == layouts::AddressFile) {
                // the journal of a save cut off after it spilled pages into the file
                sqlite3 *db = nullptr;
                sqlite3_open(QFile::encodeName(path).constData(), &db);
                sqlite3_exec(db,
                             "PRAGMA cache_size=2; BEGIN IMMEDIATE; UPDATE rows SET c1 = 'changed'; "
                             "INSERT INTO blobs(row_id, field_no, data) SELECT id + 100, 15, zeroblob(20000) FROM rows;",
                             nullptr, nullptr, nullptr);
                // The seed is the table bytes followed by the journal bytes, the layout Run in the
                // table fuzz target splits at the journal header.
                put(tables.filePath(QStringLiteral("%1-journal").arg(tf.file)),
                    bytesOf(path) + bytesOf(path + QStringLiteral("-journal")));
                // Rolled back and closed after copying; the work folder is removed afterwards
                // anyway.
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            }
        }
    }
    QDir(work).removeRecursively();
    // settings: the file the program creates, and one filled in
    const QString conf = settings.filePath(QStringLiteral("created.conf"));
    // Removed so EnsureFile writes the file the program creates from scratch.
    QFile::remove(conf);
    installsettings::SetFilePath(conf);
    installsettings::EnsureFile();
    // Covers a quoted value with a comma, a semicolon and an escaped quote, a trailing "; comment"
    // after a value, a port, and the three sections.
    put(settings.filePath(QStringLiteral("filled.conf")),
        "[Lan]\nSharePassword=\"a,b;c \\\" d\"\n[Cloud]\nApplicationKey=key-1\nApplicationSecret=s3cret ; comment\n"
        "TokenUrl=http://127.0.0.1:9/token\nRedirectPort=18880\n[Help]\nStorePageAddress=https://shop.example/larkdex\n");
    return 0;
}
