#include "printing/Reports.h"

#include "store/ClientTable.h"
#include "store/DateText.h"
#include "store/FilterText.h"
#include "store/Layouts.h"

namespace {

const QString kNameIndex = QStringLiteral("LastName;FirstName;Phone1");

std::optional<qint64> CurrentId(const TClientTable &t)
{
    const int row = t.CurrentRow();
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

} // namespace

std::optional<QString> ValueText(const TClientTable &t, int row, int field)
{
    const QVariant v = t.RowValue(row, field);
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

QString LastNameRangeFilter(const QString &from, const QString &to)
{
    return QStringLiteral("[LastName] >= ") + QuoteFilterText(from) + QStringLiteral(" AND [LastName] <= ") +
           QuoteFilterText(to);
}

void PostWrittenEdit(TClientTable &t)
{
    if (t.Active() && (t.State() == DataSetState::Edit || t.State() == DataSetState::Insert) && t.Modified())
        t.Post();
}

namespace reports {

void PrintAddressReport(TReportEngine &e, TCanvas &canvas, TClientTable &t, const TAddressReportInput &in)
{
    PostWrittenEdit(t);
    const QString oldFilter = t.Filter();
    const QString oldIndex = t.IndexFieldNames();
    const std::optional<qint64> current = CurrentId(t);
    auto restore = [&] {
        if (t.Filter() != oldFilter)
            t.SetFilter(oldFilter);
        if (t.IndexFieldNames() != oldIndex)
            t.SetIndexFieldNames(oldIndex);
        if (current && CurrentId(t) != current)
            t.Locate(QStringLiteral("ID"), *current);
    };
    try {
        if (t.IndexFieldNames() != kNameIndex)
            t.SetIndexFieldNames(kNameIndex);
        t.SetFilter(LastNameRangeFilter(in.From, in.To));
        SetHeaders(e, in.Columns, 1.35_in);
        e.BeginJob(canvas, 8.3_in, 10.8_in, QStringLiteral("Name and Address Report"));
        TInch y = e.PageY;
        for (int row = 0, n = t.RecordCount(); row < n; ++row) {
            // A contact the boxes leave out starts no page.
            if ((in.XMasCard && !IsTrue(t, row, "SndXMasCrd")) || (in.XMasGift && !IsTrue(t, row, "SndXMasGft")) ||
                (in.BirthCard && !IsTrue(t, row, "SndBrthCrd")) || (in.BirthGift && !IsTrue(t, row, "SndBrthGft")))
                continue;
            e.PageTest(y, 1.0_in);
            TInch x = 0.4_in;
            y += 0.2_in;
            for (int field : in.Columns.Fields) {
                if (const std::optional<QString> v = ValueText(t, row, field))
                    e.PrintTextAt(x, y, FirstCharacters(*v, 15));
                x += 1.35_in;
                if (x > e.PageX) {
                    x = 0.4_in;
                    y += 0.2_in;
                }
            }
        }
        e.EndJob();
    } catch (...) {
        try {
            restore();
        } catch (...) {
            // The job's own error is the one to report.
        }
        throw;
    }
    restore();
}

void PrintScheduleReport(TReportEngine &e, TCanvas &canvas, TClientTable &t, const TReportColumns &columns)
{
    PostWrittenEdit(t);
    SetHeaders(e, columns, 1.05_in);
    e.BeginJob(canvas, 8.4_in, 10.9_in, QStringLiteral("Schedule Report"));
    TInch y = e.PageY;
    for (int row = 0, n = t.RecordCount(); row < n; ++row) {
        e.PageTest(y, 1.1_in);
        TInch x = 0.4_in;
        y += 0.2_in;
        for (int field : columns.Fields) {
            if (const std::optional<QString> v = ValueText(t, row, field))
                e.PrintTextAt(x, y, *v);
            x += 1.05_in;
            if (x > e.PageX) {
                x = 0.4_in;
                y += 0.2_in;
            }
        }
    }
    e.EndJob();
}

void PrintNotesReport(TReportEngine &e, TCanvas &canvas, TClientTable &t, const TReportColumns &columns)
{
    const TInch bottomMargin = 1.2_in;
    PostWrittenEdit(t);
    SetHeaders(e, columns, 1.4_in);
    e.BeginJob(canvas, 8.3_in, 10.8_in, QStringLiteral("Clipboard Notes Report"));
    // The lowest line a page holds: that of a note that just passed the page test.
    const TInch lowest = e.PageY - bottomMargin + 0.2_in;
    auto room = [&](TInch &y) {
        if (y <= lowest)
            return;
        e.NewPage();
        e.PrintPageHeader();
        y = e.PRINT_Y + 0.2_in;
    };
    TInch y = e.PageY;
    for (int row = 0, n = t.RecordCount(); row < n; ++row) {
        e.PageTest(y, bottomMargin);
        TInch x = 0.4_in;
        y += 0.2_in;
        for (int field : columns.Fields) {
            if (const std::optional<QString> v = ValueText(t, row, field)) {
                if (field == layouts::NoteField::Note) {
                    for (const QString &line : MemoLines(*v)) {
                        room(y);
                        e.PrintTextAt(x, y, line);
                        y += 0.22_in;
                    }
                } else {
                    room(y);
                    e.PrintTextAt(x, y, *v);
                }
            }
            x += 1.4_in;
            if (x > e.PageX) {
                x = 0.4_in;
                y += 0.2_in;
            }
        }
    }
    e.EndJob();
}

} // namespace reports
