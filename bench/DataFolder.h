/*
 * Builds a benchmark data folder on first use and returns its path on every later call. The folder
 * holds the address books, contacts, schedule and notes tables plus the style files. Make looks
 * for a .complete marker: if it is there, only a missing Styles folder is copied again. Otherwise
 * Make wipes the folder, fills each table through Build with a per-row lambda, copies the styles
 * and writes the marker last. Content sets the row counts, and LastName spreads surnames
 * deterministically.
 */
#pragma once
// A data folder as scripts/run.sh makes it (the style files in Styles/) holding many contacts,
// schedule records and notes, built once under $LARKDEX_BENCH_DIR (or /tmp/larkdex-bench) and
// reused by later runs.

#include "store/ClientTable.h"
#include "store/Layouts.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTime>

#include <cstdio>

namespace benchfolder {

inline QString Base()
{
    return qEnvironmentVariableIsSet("LARKDEX_BENCH_DIR") ? qEnvironmentVariable("LARKDEX_BENCH_DIR")
                                                          : QDir::tempPath() + QStringLiteral("/larkdex-bench");
}

// With the defaults, contacts 99000 to 99999 go into "Work" and the first 99000 into "*DEFAULT".
struct Content {
    int contacts = 100000;
    int workContacts = 1000;   // the last ones, in the book "Work"; the others in "*DEFAULT"
    int schedules = 10000;
    int notes = 10000;
};

// Creates a new table at the path and appends, fills and posts rows one by one; fill receives the
// table and the row index.
template <typename Fill> void Build(const QString &path, const FieldDefList &layout, int rows, Fill fill)
{
    TClientTable t(layout);
    t.SetFileName(path);
    t.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        t.Append();
        fill(t, i);
        t.Post();
        // The table is saved to file after every 50000th row, so 100000 contacts are saved after
        // rows 49999 and 99999, then closed.
        if (i % 50000 == 49999)
            t.SaveToFile();
    }
    t.Close();
}

using C = layouts::ContactField;
using S = layouts::ScheduleField;
using N = layouts::NoteField;

inline QString LastName(int i)
{
    static const char *const names[] = {"Smith",  "Jones",    "Taylor", "Brown",    "Williams", "Wilson", "Johnson",
                                        "Davies", "Robinson", "Wright", "Thompson", "Evans",    "Walker", "White"};
    // For i = 1, 7919 % 14 = 9 gives "Wright" and 1 % 997 = 1, so the name is "Wright1". Widening
    // to 64 bits keeps the product from overflowing int once i passes about 271000.
    return QString::fromLatin1(names[(qint64(i) * 7919) % 14]) + QString::number(i % 997);
}

// The style files of the build, as scripts/run.sh copies them.
inline void CopyStyles(const QString &dir)
{
    // LARKDEX_STYLES must be defined at compile time as a string literal naming the source folder.
    const QString from = QStringLiteral(LARKDEX_STYLES);
    QDir().mkpath(dir + QStringLiteral("/Styles"));
    // Only *.Style files directly in that folder are copied. QFile::copy does not overwrite, so
    // existing copies stay as they are.
    for (const QString &f : QDir(from).entryList({QStringLiteral("*.Style")}, QDir::Files))
        QFile::copy(from + QLatin1Char('/') + f, dir + QStringLiteral("/Styles/") + f);
}

// Builds the folder when it is not complete yet; returns its path.
inline QString Make(const QString &name, const Content &c)
{
    const QString dir = Base() + QLatin1Char('/') + name;
    const QString done = dir + QStringLiteral("/.complete");
    // A finished folder is reused as it is; only its styles are restored if the Styles folder has
    // gone.
    if (QFileInfo::exists(done)) {
        if (!QFileInfo(dir + QStringLiteral("/Styles")).isDir())
            CopyStyles(dir);
        return dir;
    }
    std::fprintf(stderr, "building %s ...\n", qPrintable(dir));
    // No marker means an earlier build may have stopped part-way, so everything left is removed
    // and built again.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    auto file = [&](const QString &f) { return dir + QLatin1Char('/') + f; };
    // Two books: row 0 is "*DEFAULT", row 1 is "Work".
    Build(file(layouts::AddrBookFile), layouts::AddrBooks(), 2, [](TClientTable &t, int i) {
        t.Fields(layouts::AddrBookField::AddrBookName).SetAsString(i == 0 ? QStringLiteral("*DEFAULT") : QStringLiteral("Work"));
    });
    Build(file(layouts::AddressFile), layouts::Contacts(), c.contacts, [&](TClientTable &t, int i) {
        // The twelve values are written to consecutive fields starting at C::LastName, so their
        // order must match ContactField. Every fourth contact (i % 4 == 0) gets no phone number.
        const QStringList v{LastName(i),
                            QStringLiteral("First%1").arg(i % 311),
                            QStringLiteral("M"),
                            QStringLiteral("Mr."),
                            QStringLiteral("%1 Main Street").arg(i),
                            QString(),
                            QStringLiteral("City%1").arg(i % 113),
                            QStringLiteral("ST%1").arg(i % 57),
                            QStringLiteral("%1").arg(10000 + i % 89999),
                            i % 4 ? QStringLiteral("555-%1").arg(1000000 + i) : QString(),
                            QString(),
                            QStringLiteral("person%1@example.org").arg(i)};
        for (int f = 0; f < v.size(); ++f)
            t.Fields(C::LastName + f).SetAsString(v[f]);
        t.Fields(C::LastUpdated).SetAsString(QStringLiteral("1/2/2024 10:11:12 AM"));
        t.Fields(C::ADBookid).SetAsString(i < c.contacts - c.workContacts ? QStringLiteral("*DEFAULT") : QStringLiteral("Work"));
        t.Fields(C::ADType).SetAsString(QStringLiteral("Friend%1").arg(i % 7));
    });
    Build(file(layouts::ScheduleFile), layouts::Schedule(), c.schedules, [](TClientTable &t, int i) {
        // Days cycle over 60 days, and start times run from 8:00 in steps of 30 minutes up to
        // 16:30. For example, i = 19 falls on day 19 and runs from 8:30 to 9:00.
        const QDate day = QDate(2026, 1, 1).addDays(i % 60);
        const QTime begin = QTime(8, 0).addSecs(1800 * (i % 18));
        t.Fields(S::Date).SetAsString(day.toString(QStringLiteral("yyyy-MM-dd")));
        t.Fields(S::DispDate).SetAsString(day.toString(QStringLiteral("M/d/yyyy")));
        t.Fields(S::BTime).SetAsString(begin.toString(QStringLiteral("h:mm:ss AP")));
        t.Fields(S::ETime).SetAsString(begin.addSecs(1800).toString(QStringLiteral("h:mm:ss AP")));
        t.Fields(S::EventDescription).SetAsString(QStringLiteral("Event %1").arg(i));
        t.Fields(S::Event).SetAsString(QStringLiteral("Details of event %1").arg(i));
    });
    Build(file(layouts::NoteFile), layouts::Notes(), c.notes, [](TClientTable &t, int i) {
        // Names are padded to five digits, so i = 42 gives "Note 00042" and names sort in row
        // order.
        t.Fields(N::NoteName).SetAsString(QStringLiteral("Note %1").arg(i, 5, 10, QLatin1Char('0')));
        t.Fields(N::NoteDescription).SetAsString(QStringLiteral("About thing %1").arg(i));
        t.Fields(N::Note).SetAsString(QStringLiteral("Text of note %1").arg(i));
        t.Fields(N::URL1).SetAsString(QStringLiteral("www.example%1.org").arg(i));
        t.Fields(N::LastUpdated).SetAsString(QStringLiteral("1/5/2026 10:00:00 AM"));
    });
    CopyStyles(dir);
    // The marker is written only after every table and the styles exist, so an interrupted build
    // is redone on the next run.
    QFile ok(done);
    ok.open(QIODevice::WriteOnly);
    return dir;
}

}   // namespace benchfolder
