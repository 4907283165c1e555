#pragma once
// A flat list of a table's records for the "Share" tab's selection lists and the
// return-address list. The list holds the record IDs only, in the order of the rebuild
// that made it; each entry's text is read from the live record when it is shown.

#include "store/ClientTable.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>

class TShareListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TagRole = Qt::UserRole };

    // Reads one entry's text from a visible row of the table.
    using TextFn = std::function<QString(const TClientTable &table, int row)>;

    // required: fields that must hold a value for a record to be listed at a rebuild.
    // rowHeight 0: no size of its own. checkable: entries carry a check box.
    TShareListModel(TClientTable &table, QList<int> required, TextFn text, int rowHeight, bool checkable,
                    QObject *parent = nullptr);

    TClientTable &Table() const { return *table; }

    // Lists every visible record of the table that holds the required fields, in the
    // table's order, without moving its cursor. Checks of records still listed stay.
    void Rebuild();
    // Lists the record at the end, or shows its entry again when it is listed already.
    // A record that the table does not show is not listed.
    void AddEntry(int id);
    // Same entries (and checks) as another list.
    void CopyEntries(const TShareListModel &other);
    void Clear();

    int Count() const { return int(ids.size()); }
    int Tag(int entry) const { return ids.at(entry); }
    QString Text(int entry) const;
    bool IsChecked(int entry) const { return checked.contains(ids.at(entry)); }
    void SetChecked(int entry, bool on);
    void SetAllChecked(bool on);
    // IDs of the checked entries, in list order.
    QList<int> CheckedIds() const;
    // The entry of a record; -1 when it is not listed.
    int EntryOf(int id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // Visible row of an entry's record; -1 when the table does not show it. Tries the row
    // the record had and its neighbours (one record added or removed before it) first.
    int RowOfEntry(int entry) const;
    // Visible row of a record, through a map of every visible row.
    int RowOf(int id) const;
    void TableDataChanged();
    // Drops the entries whose records the table no longer shows.
    void Prune();
    void RepaintLater();

    QPointer<TClientTable> table;
    QList<int> required;
    TextFn text;
    int rowHeight;
    bool checkable;
    QList<int> ids;
    mutable QList<int> rowHints;   // per entry: the row its record was last seen at
    QSet<int> checked;
    mutable QHash<int, int> rowOfId;
    mutable bool rowsStale = true;
    mutable QHash<int, int> entryOfId;   // entry of each listed ID, made again when stale
    mutable bool entriesStale = true;
    int lastCount = 0;
    bool prunePending = false;
    bool pruneWanted = false;
    bool repaintPending = false;
};

// Draws list entries with room on their left.
class TShareEntryDelegate : public QStyledItemDelegate {
public:
    explicit TShareEntryDelegate(int padding, QObject *parent = nullptr)
        : QStyledItemDelegate(parent), padding(padding) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    int padding;
};
