/*
 * Merges incoming rows into a live table through a key index built once. KeyOf turns a row's key
 * fields into a list of texts. Merge maps each key to the live row numbers that hold it. For each
 * incoming row it checks completeness, looks the key up, and either edits the first match or
 * appends, then keeps the index current after each post. EndPendingEdit is the step callers run on
 * the live table before Merge.
 */
#include "exchange/LanMerge.h"

#include "store/Layouts.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace lanmerge {
namespace {

bool IsNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

QStringList KeyOf(const TClientTable &t, int row, const QList<int> &fields)
{
    QStringList key;
    key.reserve(fields.size());
    for (int f : fields) {
        const QVariant v = t.RowValue(row, f);
        // Null and an empty text both become an empty string, so the two match each other as keys.
        key << (IsNull(v) ? QString() : v.toString());
    }
    return key;
}

}   // namespace

void EndPendingEdit(TClientTable &t)
{
    if (!t.Active())
        return;
    const DataSetState st = t.State();
    if (st != DataSetState::Edit && st != DataSetState::Insert)
        return;
    if (t.Modified())
        t.Post();
    else
        t.Cancel();
}

Outcome Merge(TClientTable &live, TClientTable &incoming, const Rule &rule)
{
    Outcome out;
    // Only fields below both counts are checked or written. A required or must-hold field at or
    // past this count makes the record incomplete.
    const int fields = std::min(incoming.FieldCount(), live.FieldCount());
    QList<int> required;
    for (int i = layouts::IdField + 1; i < live.FieldCount(); ++i)
        if (live.FieldDefs[i].required)
            required << i;

    // Visible live records by key, in index order: the first is the one a Locate finds.
    QHash<QStringList, std::vector<int>> index;
    const int liveRows = live.RecordCount();
    index.reserve(liveRows);
    for (int row = 0; row < liveRows; ++row)
        index[KeyOf(live, row, rule.keyFields)].push_back(row);

    TBulkChange bulk(live);
    const int rows = incoming.RecordCount();
    for (int r = 0; r < rows; ++r) {
        bool complete = true;
        for (int f : required)
            complete = complete && f < fields && !IsNull(incoming.RowValue(r, f));
        for (int f : rule.mustHold)
            complete = complete && f < fields && !incoming.RowValue(r, f).toString().trimmed().isEmpty();
        if (!complete) {
            ++out.skipped;
            continue;
        }
        const QStringList key = KeyOf(incoming, r, rule.keyFields);
        auto it = index.find(key);
        const int found = (it != index.end() && !it->empty()) ? it->front() : -1;
        if (found >= 0 && !rule.editFound) {
            ++out.left;
            continue;
        }
        const int before = live.RecordCount();
        try {
            if (found >= 0) {
                // Record numbers count from 1 and row numbers from 0, hence the +1.
                live.SetRecNo(found + 1);
                live.Edit();
            } else {
                live.Append();
            }
            for (int i = layouts::IdField + 1; i < fields; ++i) {
                const QVariant v = incoming.RowValue(r, i);
                if (!IsNull(v))
                    live.Fields(i).SetValue(v);
            }
            if (rule.beforePost)
                rule.beforePost(live, r);
            live.Post();
        } catch (const TableError &) {
            live.Cancel();
            ++out.skipped;
            continue;
        } catch (...) {
            live.Cancel();
            throw;
        }
        ++out.merged;
        if (found >= 0) {
            // A record that left the filter (another book) is not found again.
            if (!live.RowPassesFilter(found))
                it->erase(it->begin());
        } else if (live.RecordCount() > before) {
            // The new record is entered in the index as the live table's last row. When the count
            // did not grow, nothing is indexed.
            index[key].push_back(live.RecordCount() - 1);
        }
    }
    return out;
}

}   // namespace lanmerge
