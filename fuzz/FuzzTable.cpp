/*
 * Splits one fuzz input into a table file and a journal, then reads it through the external check
 * and through a full open, sort and close.
 */
#include "fuzz/FuzzTable.h"

#include "store/ClientTable.h"

#include <QDir>
#include <QFile>

namespace fuzztable {

namespace {

const char JournalMagic[8] = {char(0xd9), char(0xd5), char(0x05), char(0xf9), char(0x20), char(0xa1), char(0x63), char(0xd7)};

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void readAll(TClientTable &t)
{
    for (t.First(); !t.Eof(); t.Next())
        for (int i = 0; i < t.FieldCount(); ++i) {
            if (t.Fields(i).DataType() == FieldType::Blob)
                t.Fields(i).AsBytes();
            else
                t.Fields(i).AsString();
        }
}

}   // namespace

void Run(const QString &dir, const QByteArray &input)
{
    const QString path = QDir(dir).filePath(QStringLiteral("Fuzz.cds"));
    const QString journal = path + QStringLiteral("-journal");
    // A journal is written only when its header appears after the first byte; a header at position
    // zero leaves the whole input as the table file.
    const qsizetype at = input.indexOf(QByteArray(JournalMagic, 8));
    // A journal left from the previous input is removed before writing.
    QFile::remove(journal);
    put(path, at > 0 ? input.left(at) : input);
    if (at > 0)
        put(journal, input.mid(at));
    try {
        TClientTable::CheckFile(path, {});
    } catch (const TableError &) {}
    try {
        TClientTable t;
        t.SetFileName(path);
        t.Open();
        readAll(t);
        // The second field def, or a default-constructed one when there are fewer, exercises the
        // re-sort.
        t.SetIndexFieldNames(t.FieldDefs.value(1).name);
        readAll(t);
        t.Cancel();
        t.Close();
    } catch (const TableError &) {}
    // A journal that was refused is still there: the next input starts clean.
    QFile::remove(journal);
}

}   // namespace fuzztable
