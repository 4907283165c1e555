/*
 * Keeps the flat, read-only table behind the cloud event list. Reset rebuilds every row from the
 * fetched items, formatting start and end times once with one shared list format and keeping each
 * event's ID beside its four display texts. Clear empties the table. EventId and Text return an
 * empty string for any row or column out of range, so callers can pass the view's row numbers
 * straight in.
 */
#include "exchange/CloudEventList.h"

#include "exchange/CloudTimes.h"

// Pixel widths in column order: start, end, subject, description. The exchange applies them to the
// view's header sections.
const int TCloudEventList::ColumnWidths[ColumnCount] = {170, 170, 220, 338};

void TCloudEventList::Reset(const QList<TGCalendarItem> &items)
{
    beginResetModel();
    rows.clear();
    rows.reserve(items.size());
    const cloudtimes::ListFormat format;
    for (const TGCalendarItem &it : items) {
        Row r;
        r.eventId = it.ID;
        r.text[0] = format.Text(it.StartTime);
        r.text[1] = format.Text(it.EndTime);
        r.text[2] = it.Summary;
        r.text[3] = it.Description;
        rows.append(std::move(r));
    }
    endResetModel();
}

void TCloudEventList::Clear()
{
    beginResetModel();
    rows.clear();
    endResetModel();
}

QString TCloudEventList::EventId(int row) const { return row >= 0 && row < rows.size() ? rows[row].eventId : QString(); }

QString TCloudEventList::Text(int row, int column) const
{
    return row >= 0 && row < rows.size() && column >= 0 && column < ColumnCount ? rows[row].text[column] : QString();
}

// A valid parent has no children, so the view sees a flat table rather than a tree.
int TCloudEventList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows.size()); }

int TCloudEventList::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TCloudEventList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return rows[index.row()].text[index.column()];
    return {};
}

QVariant TCloudEventList::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const headers[ColumnCount] = {"Start Time (dd/mm/yy)", "End Time (dd/mm/yy)", "Subject", "Description"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(headers[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}
