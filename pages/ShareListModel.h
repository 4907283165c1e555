#pragma once
// A flat list of a table's records for the "Share" tab's selection lists and the
// return-address list. The list holds the records' IDs, in the order of the rebuild that
// made it; each entry's text is read from the live record when it is shown. The list follows
// its table's changes row by row, so a change of one record costs that record's entry alone.
// A list made anew (Renew) is told to its views at once and read from the table when first
// read again: a list nobody shows costs nothing however often its table changes.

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

    // How the list follows its table, beyond what every list does (a record the table no longer
    // shows loses its entry; a record whose values changed shows them).
    enum Follow {
        RebuildOnReset = 0x1,      // a reset of the table (open, filter, reload) rebuilds the list;
                                   // without it the list's owner fills it again after a reset
        RebuildOnNewOrder = 0x2,   // so does a new index order (otherwise the entries keep theirs)
        AppendPosted = 0x4,        // a posted record that is not listed goes to the end (otherwise
                                   // it waits for the next rebuild)
        InTableOrder = 0x8,        // every change keeps the list as a rebuild would make it: a record
                                   // posted or come into view takes its place in the table's order
                                   // when it holds the required fields, loses its entry when it no
                                   // longer does, and a record moved in the order moves its entry
    };
    Q_DECLARE_FLAGS(FollowRules, Follow)

    // Reads one entry's text from its record (TClientTable::KeyValue).
    using TextFn = std::function<QString(const TClientTable &table, qint64 key)>;

    // required: fields that must hold a value for a record to be listed at a rebuild.
    // rowHeight 0: no size of its own. checkable: entries carry a check box.
    TShareListModel(TClientTable &table, QList<int> required, TextFn text, int rowHeight, bool checkable, FollowRules follow,
                    QObject *parent = nullptr);

    TClientTable &Table() const { return *table; }

    // Lists every visible record of the table that holds the required fields, in the
    // table's order, without moving its cursor. Checks of records still listed stay.
    void Rebuild();
    // The same, the entries read when the list is next read (its views are told now).
    void Renew();
    // The list takes its entries from another list's at each of its rebuilds instead of from the
    // table (and no checks).
    void SetSource(const TShareListModel *list) { source = list; }
    // With InTableOrder: whether a record not listed is taken now (otherwise at the next rebuild).
    void SetTakesNew(std::function<bool()> takes) { takesNew = std::move(takes); }
    void Clear();

    // Renewed and not read since.
    bool ReadPending() const { return stale; }
    int Count() const { return Fresh().size(); }
    int Tag(int entry) const { return Fresh().at(entry).id; }
    QString Text(int entry) const;
    bool IsChecked(int entry) const { return checked.contains(Fresh().at(entry).id); }
    void SetChecked(int entry, bool on);
    void SetAllChecked(bool on);
    // IDs of the checked entries, in list order.
    QList<int> CheckedIds() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // The list is made anew (Rebuild, Renew, a reset of its table).
    void Renewed();

private:
    struct Entry {
        qint64 key;   // the record's key in its table
        int id;
        quint32 seq;   // grows along the list; stays with the entry while it is listed
    };
    // The seq of each listed record by its key: an array while the keys lie close together (as
    // a table's keys do), a hash otherwise.
    class KeyIndex {
    public:
        void Reset(qint64 low, qint64 high, qsizetype count);
        quint32 Get(qint64 key) const;
        void Set(qint64 key, quint32 seq);   // seq 0: not listed
        void CopyFrom(const KeyIndex &other);

    private:
        void Spill();
        QList<quint32> byKey;   // by key - base
        qint64 base = 0;
        bool dense = true;
        QHash<qint64, quint32> sparse;
    };

    // The entries, read first if the list was renewed since.
    const QList<Entry> &Fresh() const;
    void Fill();
    // The entry of a record; -1 when it is not listed.
    int EntryOfKey(qint64 key) const;
    void Append(qint64 key, int id);
    // The seq an entry put at place (0 to Count()) takes between its neighbours.
    quint32 SeqAt(int place);
    // Seqs spread out again along the list, leaving room between them.
    void Respace();
    // Where in the list the record at a visible row of the table belongs: after the entry of the
    // nearest row above it that is listed (other than the record's own entry, skip).
    int PlaceOfRow(int row, int skip) const;
    bool Listable(int row) const;
    // The record at a visible row of the table was posted or came into view.
    void RowPosted(int row);
    // ... with InTableOrder.
    void RowPlaced(int row);
    void RowGone(qint64 key);
    void EntryChanged(int entry);

    QPointer<TClientTable> table;
    QList<int> required;
    TextFn text;
    int rowHeight;
    bool checkable;
    FollowRules follow;
    const TShareListModel *source = nullptr;
    bool stale = false;   // renewed; entries not read yet
    QList<Entry> entries;
    KeyIndex keys;
    quint32 seqStep = 1;   // the room between seqs at the last fill
    QSet<int> checked;
    std::function<bool()> takesNew;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TShareListModel::FollowRules)

// Draws list entries with room on their left.
class TShareEntryDelegate : public QStyledItemDelegate {
public:
    explicit TShareEntryDelegate(int padding, QObject *parent = nullptr) : QStyledItemDelegate(parent), padding(padding) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    int padding;
};
