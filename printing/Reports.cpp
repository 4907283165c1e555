/*
 * Prints the three column reports through TReportEngine. Each report posts a written edit, sets
 * the engine's column headers, begins a job and prints record by record. It runs PageTest before
 * each record and checks for room before each printed line, and ValueText gives each field's text.
 * The address report first sorts the contacts by name and filters them to a last-name range. It
 * then keeps only the rows its boxes let through. Afterwards it puts back the table's filter,
 * index and current record, also when printing throws. No job is begun when there is nothing to
 * print.
 */
#include "printing/Reports.h"

#include "store/ClientTable.h"
#include "store/Collation.h"
#include "store/DateText.h"
#include "store/FilterText.h"
#include "store/Layouts.h"

#include <functional>

namespace {

const QString kNameIndex = QStringLiteral("LastName;FirstName;Phone1");

std::optional<qint64> CurrentId(const TClientTable &t)
{
    const int row = t.CurrentRow();
    // There is no current row when the table is closed, inserting or empty.
    if (row < 0)
        return std::nullopt;
    const QVariant id = t.RowValue(row, layouts::IdField);
    if (id.isNull())
        return std::nullopt;
    return id.toLongLong();
}

bool IsTrue(const TClientTable &t, int row, const char *field)
{
    const QVariant v = t.RowValue(row, t.FieldIndex(QLatin1String(field)));
    return !v.isNull() && v.toBool();
}

void SetHeaders(TReportEngine &e, const TReportColumns &columns, TInch step)
{
    e.Headers = columns.Headers;
    e.HeaderStep = step;
}

// One record's values on the line below y, in columns from x 0.4, step apart, and on the
// next line when x passes the page; each value ends where its column does. y ends on the
// record's last line.
void PrintColumns(TReportEngine &e, TInch &y, TInch step, const QList<int> &fields,
                  const std::function<std::optional<QString>(int field)> &value)
{
    const TInch lineStep = e.Step(0.2_in);
    TInch x = 0.4_in;
    // A record's first line lies one step below y: under the header rule on a fresh page, or under
    // the previous record otherwise.
    y += lineStep;
    e.LineRoom(y, lineStep);
    for (int field : fields) {
        // A null field prints nothing but still takes its column.
        if (const std::optional<QString> v = value(field))
            e.PrintTextAt(x, y, *v, e.ColumnRight(x, step));
        x += step;
        if (x > e.PageX) {
            x = 0.4_in;
            y += lineStep;
            e.LineRoom(y, lineStep);
        }
    }
}

}   // namespace

std::optional<QString> ValueText(const TClientTable &t, int row, int field)
{
    const QVariant v = t.RowValue(row, field);
    // An invalid variant (a row outside the visible ones) and a null field both give nothing.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    switch (t.FieldDefs.at(field).type) {
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::AutoInc:
    case FieldType::Int32:
    case FieldType::Int64:
        return QString::number(v.toLongLong());
    case FieldType::DateTime:
        return datetext::DateTimeToText(v.toDateTime());
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    return v.toString();
}

namespace {

// The bound under which every name that begins with to lies: in the collation, U+FFFF
// weighs more than any character.
QString UpperBound(const QString &to) { return to + QChar(0xFFFF); }

}   // namespace

QString LastNameRangeFilter(const QString &from, const QString &to)
{
    // When from is empty the literal is empty, which the table's filter reads as null; every value
    // sorts at or above null, so no lower limit remains.
    QString filter = QStringLiteral("[LastName] >= ") + QuoteFilterText(from);
    // The upper bound is to followed by U+FFFF, so to = "Smith" also lets "Smithson" through.
    if (to != kOpenUpperBound)
        filter += QStringLiteral(" AND [LastName] <= ") + QuoteFilterText(UpperBound(to));
    return filter;
}

bool LastNameRangeReversed(const QString &from, const QString &to)
{
    if (to == kOpenUpperBound || from.isEmpty())
        return false;
    // This uses the same prefix bound and collation as the filter, so from equal to to is never
    // reversed.
    const QByteArray a = from.toUtf8(), b = UpperBound(to).toUtf8();
    return collation::Compare(a.constData(), int(a.size()), b.constData(), int(b.size())) > 0;
}

void PostWrittenEdit(TClientTable &t)
{
    if (t.Active() && (t.State() == DataSetState::Edit || t.State() == DataSetState::Insert) && t.Modified())
        t.Post();
}

namespace reports {

int PrintAddressReport(TReportEngine &e, TCanvas &canvas, TClientTable &t, const TAddressReportInput &in)
{
    constexpr TInch step = 1.35_in;
    // The edit is posted before the current id is taken, so a just-inserted record is found again
    // by its new id.
    PostWrittenEdit(t);
    const QString oldFilter = t.Filter();
    const QString oldIndex = t.IndexFieldNames();
    const std::optional<qint64> current = CurrentId(t);
    // Each setting is put back only when it differs, since setting a filter or index rebuilds the
    // visible rows; the record is found again by its ID.
    auto restore = [&] {
        if (t.Filter() != oldFilter)
            t.SetFilter(oldFilter);
        if (t.IndexFieldNames() != oldIndex)
            t.SetIndexFieldNames(oldIndex);
        if (current && CurrentId(t) != current)
            t.Locate(QStringLiteral("ID"), *current);
    };
    int printed = 0;
    try {
        if (t.IndexFieldNames() != kNameIndex)
            t.SetIndexFieldNames(kNameIndex);
        t.SetFilter(LastNameRangeFilter(in.From, in.To));
        // The contacts of the range that the boxes let through; those left out start no page.
        QList<int> rows;
        // These are visible row numbers, valid while the filter and index stay as set here.
        for (int row = 0, n = t.RecordCount(); row < n; ++row) {
            // Each ticked box needs its flag to be true; with no box ticked, every row of the
            // range prints.
            if ((in.XMasCard && !IsTrue(t, row, "SndXMasCrd")) || (in.XMasGift && !IsTrue(t, row, "SndXMasGft")) ||
                (in.BirthCard && !IsTrue(t, row, "SndBrthCrd")) || (in.BirthGift && !IsTrue(t, row, "SndBrthGft")))
                continue;
            rows << row;
        }
        if (!rows.isEmpty()) {
            // The headers are set before BeginJob, as the first page header prints them.
            SetHeaders(e, in.Columns, step);
            e.BeginJob(canvas, 8.3_in, 10.8_in, QStringLiteral("Name and Address Report"));
            e.Records(QStringLiteral("Contact"), int(rows.size()));
            // Starting at the page's foot makes the first PageTest print the first header.
            TInch y = e.PageY;
            for (int row : rows) {
                // Record may throw to stop the job; the catch below restores the table and
                // rethrows.
                e.Record(printed + 1);
                e.PageTest(y, 1.0_in);
                PrintColumns(e, y, step, in.Columns.Fields, [&](int field) -> std::optional<QString> {
                    if (const std::optional<QString> v = ValueText(t, row, field))
                        return FirstCharacters(*v, 15);
                    return std::nullopt;
                });
                ++printed;
            }
            e.EndJob();
        }
    } catch (...) {
        try {
            restore();
        } catch (...) {
            // The job's own error is the one to report.
        }
        throw;
    }
    restore();
    return printed;
}

int PrintScheduleReport(TReportEngine &e, TCanvas &canvas, TClientTable &t, const TReportColumns &columns)
{
    constexpr TInch step = 1.05_in;
    PostWrittenEdit(t);
    const int n = t.RecordCount();
    // An empty table gives 0, and no job is begun.
    if (n == 0)
        return 0;
    SetHeaders(e, columns, step);
    e.BeginJob(canvas, 8.4_in, 10.9_in, QStringLiteral("Schedule Report"));
    e.Records(QStringLiteral("Event"), n);
    TInch y = e.PageY;
    for (int row = 0; row < n; ++row) {
        e.Record(row + 1);
        e.PageTest(y, 1.1_in);
        PrintColumns(e, y, step, columns.Fields, [&](int field) { return ValueText(t, row, field); });
    }
    e.EndJob();
    return n;
}

int PrintNotesReport(TReportEngine &e, TCanvas &canvas, TClientTable &t, const TReportColumns &columns)
{
    constexpr TInch step = 1.4_in;
    const TInch bottomMargin = 1.2_in;
    PostWrittenEdit(t);
    const int n = t.RecordCount();
    if (n == 0)
        return 0;
    SetHeaders(e, columns, step);
    e.BeginJob(canvas, 8.3_in, 10.8_in, QStringLiteral("Clipboard Notes Report"));
    e.Records(QStringLiteral("Note"), n);
    TInch lineStep = 0.2_in;
    // The lowest line a page holds: that of a note that just passed the page test.
    auto room = [&](TInch &y) {
        // There is room while y is at most one line step below the page-test limit and the line's
        // foot is within the canvas page; the first line of a note that just passed PageTest
        // always meets the first test.
        if (y <= e.PageY - bottomMargin + lineStep && e.YPixels(y + e.LineHeight()) <= e.Canvas()->PageHeight())
            return;
        e.NewPage();
        e.PrintPageHeader();
        // The text goes on one line under the new header's rule.
        y = e.PRINT_Y + lineStep;
    };
    TInch y = e.PageY;
    for (int row = 0; row < n; ++row) {
        e.Record(row + 1);
        e.PageTest(y, bottomMargin);
        // These are taken after PageTest, which may print the first header and so set the body
        // font whose line height Step uses.
        lineStep = e.Step(0.2_in);
        const TInch noteStep = e.Step(0.22_in);
        TInch x = 0.4_in;
        y += lineStep;
        for (int field : columns.Fields) {
            if (const std::optional<QString> v = ValueText(t, row, field)) {
                const int right = e.ColumnRight(x, step);
                // The note prints line by line, with room checked before each line, so a long note
                // runs on to later pages; other fields print on one line, checked once.
                if (field == layouts::NoteField::Note) {
                    for (const QString &line : MemoLines(*v)) {
                        room(y);
                        e.PrintTextAt(x, y, line, right);
                        // y ends one note step below the note's last line, and fields after the
                        // note print from there.
                        y += noteStep;
                    }
                } else {
                    room(y);
                    e.PrintTextAt(x, y, *v, right);
                }
            }
            x += step;
            if (x > e.PageX) {
                x = 0.4_in;
                y += lineStep;
            }
        }
    }
    e.EndJob();
    return n;
}

}   // namespace reports
