#pragma once
// The three column reports: names and addresses, schedule, notes. Each walks its table's
// visible rows in index order without moving the table's current record.

#include "printing/ReportEngine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TClientTable;

// The chosen fields of a report, in print order, with the header text of each.
struct TReportColumns {
    QList<int> Fields;
    QStringList Headers;
};

struct TAddressReportInput {
    QString From;   // lowest last name printed
    QString To;     // highest last name printed, with every name that begins with it
    bool XMasCard = false;
    bool XMasGift = false;
    bool BirthCard = false;
    bool BirthGift = false;
    TReportColumns Columns;
};

// The text a report prints for a field of a visible row; nothing when the field is null.
std::optional<QString> ValueText(const TClientTable &table, int row, int field);

// The upper bound that leaves the range open: the start value of "Print to Last Name:".
inline const QString kOpenUpperBound = QStringLiteral("z");

// The last-name range filter, each bound a quoted text: names from from on, up to to and
// every name that begins with to, in the collation of the index; with the upper bound
// kOpenUpperBound, every name from from on.
QString LastNameRangeFilter(const QString &from, const QString &to);
// Whether from lies after to, so that no name can be in the range.
bool LastNameRangeReversed(const QString &from, const QString &to);

namespace reports {

// Each report returns the records it printed; with none, nothing was begun or sent.

// The contacts of the last-name range (of every address book) in name order. The contacts
// table's filter, index and current record are those of before, also after an error.
int PrintAddressReport(TReportEngine &engine, TCanvas &canvas, TClientTable &contacts, const TAddressReportInput &input);
// Every schedule record in the table's order.
int PrintScheduleReport(TReportEngine &engine, TCanvas &canvas, TClientTable &schedule, const TReportColumns &columns);
// Every note in the table's order, the note's text line by line; a text longer than the
// page goes on on the next page.
int PrintNotesReport(TReportEngine &engine, TCanvas &canvas, TClientTable &notes, const TReportColumns &columns);

}   // namespace reports

// Posts the table's pending edit when a field was written since it began, as a move would.
void PostWrittenEdit(TClientTable &table);
