#pragma once
// In-memory table bound to one file (a SQLite database per table file).
// See docs/table-files.md for the file encoding.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

// The longest value (text in UTF-8, blob bytes) a table file holds.
inline constexpr int MaxValueBytes = 256 * 1024 * 1024;

enum class FieldType { AutoInc, Text, Memo, Blob, Boolean, Int32, Int64, DateTime };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;            // text(n): at most n characters
    bool required = false;   // an empty value refuses the post
    bool readOnly = false;   // shown only; the engine fills it (ID)
};
using FieldDefList = QList<FieldDef>;

// The number of the field named name (case does not matter; of two fields with one name, the
// first); -1 when there is none.
int FieldNumberIn(const FieldDefList &defs, const QString &name);
// The field numbers of an index given as names separated by ';', found as FieldNumberIn finds
// them. Throws TableError naming a field that is not there.
QList<int> IndexFieldNumbers(const FieldDefList &defs, const QString &names);

enum class DataSetState { Inactive, Browse, Edit, Insert };

// Every failure of the engine (a refused post, a bad file, a write while browsing).
class TableError : public std::runtime_error {
public:
    enum class Reason {
        Other,
        FileChanged,   // the table file was replaced or changed on disk behind the open table:
                       // nothing was written, the table's changes are still in memory
        BadFile,       // a file refused at open or found damaged at a read
    };
    explicit TableError(const QString &msg) : std::runtime_error(msg.toStdString()), text(msg) {}
    TableError(const QString &msg, Reason why, const QString &path)
        : std::runtime_error(msg.toStdString()), text(msg), reason(why), file(path)
    {}
    QString text;
    Reason reason = Reason::Other;
    QString file;   // the table file the error is about, when there is one
};

class TClientTable;
class RowStore;
class Row;

// A handle on one field of a table's current record.
class TField {
public:
    TField(TClientTable *table, int index) : t(table), i(index) {}
    int Index() const { return i; }
    QString FieldName() const;
    FieldType DataType() const;
    int Size() const;

    bool IsNull() const;
    QVariant Value() const;     // null QVariant when null
    QString AsString() const;   // empty when null
    int AsInteger() const;      // 0 when null
    qint64 AsLargeInt() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;   // invalid when null
    QByteArray AsBytes() const;     // blob bytes (loaded on first use)
    QImage AsImage() const;         // blob decoded as a picture; null image when none; TableError naming
                                    // the file when the bytes cannot be read or are not a picture
    // The error of a stored picture that cannot be shown: names the file, the field and the
    // record, then why.
    TableError UnreadablePicture(const QString &why) const;

    // Writing puts nothing into editing: the table must be editing or inserting,
    // otherwise TableError("... not in edit or insert mode").
    void SetValue(const QVariant &v);
    void SetAsString(const QString &s);   // empty text stores null; long text is cut
    void SetAsInteger(int v);
    void SetAsLargeInt(qint64 v);
    void SetAsBoolean(bool v);
    void SetAsDateTime(const QDateTime &v);
    void SetAsBytes(const QByteArray &b);
    void SetAsImage(const QImage &img);   // stored as PNG data
    void Clear();                         // null

private:
    TClientTable *t;
    int i;
};

class TClientTable : public QObject {
    Q_OBJECT
public:
    explicit TClientTable(QObject *parent = nullptr);
    TClientTable(const FieldDefList &defs, QObject *parent = nullptr);
    ~TClientTable() override;   // closes (and so writes when changed)

    FieldDefList FieldDefs;   // layout; set before CreateDataSet/Open

    QString FileName() const { return fileName; }
    void SetFileName(const QString &path);   // an open table keeps writing its own file; the name counts at the next Open

    // Lifecycle.
    // An empty open table from the layout. When another table object holds the file, this one
    // still starts empty; its first write replaces the file (same layout only, otherwise it is
    // refused) and the holder reloads it.
    void CreateDataSet();
    void Open();    // loads FileName; missing file is an error; no-op when open
    void Close();   // writes when changed or file-less; discards a pending edit
    bool Active() const;
    // Opens a file that came from outside (restore folder, LAN peer): read-only check,
    // defensive, layout must equal FieldDefs. Throws TableError naming the file, and then
    // the table is as it was. The rows are held in memory; Close never writes them back.
    void OpenExternal(const QString &path);
    // Checks a file from outside as OpenExternal does (read-only, integrity check, every row).
    static void CheckFile(const QString &path, const FieldDefList &expected);
    // Checks one of the program's own files as Open does (header, schema, layout) without
    // reading its rows, so a data folder can be checked before any of its tables opens.
    static void CheckOwnFile(const QString &path, const FieldDefList &expected);
    // True when a table object of this process holds that file (its live rows may not be
    // written yet): Open joins them.
    static bool FileIsOpen(const QString &path);
    // A restore: puts a copy of source in the place of target once the copy passed the checks
    // of a file from outside (layout equal to expected, or to the layout of the table holding
    // target). A journal beside target is removed first, so none is played into the new file.
    // A table object holding target reloads the new contents (its unwritten changes go).
    // Throws TableError naming the file; target is then unchanged.
    static void ReplaceFile(const QString &target, const QString &source, const FieldDefList &expected);
    // Removes a stray journal ("<path>-journal") beside a table file no table object holds;
    // true when one was removed. TableError when the file is open or the journal is not a
    // regular file.
    static bool DropStrayJournal(const QString &path);

    // Editing.
    void Append();
    void Edit();
    void Delete();
    void Post();
    void Cancel();
    DataSetState State() const;
    bool Modified() const;     // a field was written since Append/Edit
    bool HasChanges() const;   // posted changes not yet written to the file
    bool NeedsWrite() const;   // Close would write the file (changes, or no file yet)
    // Gives up the changes not yet written, for every table object on the file, so no later
    // close tries again; for the end of a run whose close said they could not be written.
    void DropUnwrittenChanges();

    // Navigation over the visible records in index order.
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const;          // 1-based position among the visible rows; 0 when none
    void SetRecNo(int recNo);   // moves (ends a pending edit like any move)
    bool Locate(const QString &fieldNames, const QVariantList &values);
    bool Locate(const QString &fieldName, const QVariant &value) { return Locate(fieldName, QVariantList{value}); }

    QString IndexFieldNames() const { return indexFieldNames; }
    void SetIndexFieldNames(const QString &names);
    QString Filter() const { return filterText; }
    void SetFilter(const QString &text);   // grammar: [Field] = 'v' AND [F2] >= 'a' ...
    bool Filtered() const { return filtered; }
    void SetFiltered(bool on);
    int RecordCount() const;

    int FieldCount() const { return FieldDefs.size(); }
    TField Fields(int index) { return TField(this, index); }
    TField FieldByName(const QString &name);     // unknown name: TableError
    int FieldIndex(const QString &name) const;   // -1 when unknown

    // Given path: full copy, FileName unchanged; a table object open on that path takes the new
    // contents when its layout is this table's, otherwise the copy is refused (TableError).
    // The own file: written only while it is the file this table opened or last wrote; a file
    // replaced or changed on disk meanwhile is refused (TableError, Reason::FileChanged) with
    // nothing written, and the changes stay in the table.
    void SaveToFile(const QString &path = QString());
    // Layout and rows from the file (checked like an outside file), held in memory, bound to no file.
    void LoadFromFile(const QString &path);
    // A backup copy: a pending edit that wrote a field is posted (an untouched one stays
    // pending), the table's own file written, and that file copied byte for byte to path,
    // atomically and owner-only. The table stays on its own file.
    void CopyToFile(const QString &path);

    // Second cursor: holds the live rows of every record of the file (a fresh look at the store).
    // Posts and deletes of any table object on the same file reach every other at once.
    void Refresh();

    // Values of a visible row without moving (grids). row is 0-based in index order.
    // The row being edited shows the pending values; an inserted record is not a row until posted.
    QVariant RowValue(int row, int field) const;
    bool RowIsNull(int row, int field) const;   // as RowValue(row, field) is null, without reading it
    int CurrentRow() const;                     // 0-based; -1 when none or while inserting
    // Whether the visible row passes the table's filter now (during a TBulkChange a
    // row that left the filter keeps its place until the change ends).
    bool RowPassesFilter(int row) const;
    // The visible rows, in index order, that hold a value in each of the fields given, with their
    // keys and the number in one more field (a list of many records made in one walk, which reads
    // ahead and, over many rows, on several threads).
    struct RowHolding {
        int row;
        qint64 key;
        qint64 value;
    };
    std::vector<RowHolding> RowsHolding(const QList<int> &fields, int valueField) const;
    // A record's key: its place in the file's stored order, the same for every table object on
    // the file and kept through edits, sorts and filters while the record is in the table. 0 for
    // no visible row.
    qint64 RowKey(int row) const;
    // A field of the record with that key, as RowValue reads it, without looking for its row;
    // a null QVariant when the table holds no such record.
    QVariant KeyValue(qint64 key, int field) const;

    // Record events; run inside Append/Post.
    std::function<void(TClientTable &)> OnNewRecord;
    std::function<void(TClientTable &)> BeforePost;
    std::function<void(TClientTable &)> AfterPost;

signals:
    void DataChanged();   // rows added, removed, reordered or refiltered (by any table object on the file); opened or closed
    // The same changes row by row, for item models over the visible rows (row numbers 0-based,
    // in index order), each before its DataChanged: one record posted or deleted by any table
    // object on the file is one of the four; a new index order of the same rows is RowsReordered;
    // anything else (open, close, a filter, a reload, the end of a TBulkChange) is RowsReset.
    void RowChanged(int row);               // new values, same place
    void RowMoved(int from, int to);        // new values and a new place: from is its row before, to after
    void RowInserted(int row);              // a row became visible there
    void RowRemoved(int row, qint64 key);   // the row there, the record with that key, is no longer visible
    void RowsReordered();
    void RowsReset();
    void RecordChanged();           // the current record moved, or its values changed (post, cancel, another object's post)
    void StateChanged();            // browse / edit / insert / inactive
    void FieldWritten(int field);   // a field of the pending record was written (also by OnNewRecord)

private:
    friend class TField;
    friend class RowStore;
    friend class TBulkChange;
    // Told by the shared row store; own = this table made the change.
    void storeInserted(Row *row, bool own);
    void storeUpdated(Row *row, const QByteArray &before, bool own);   // before: the row's data until now
    void storeRemoving(Row *row, bool own);
    void storeRemoved(bool own);
    void storeReset();

    QVariant fieldValue(int field) const;
    QVariant valueOf(const Row *row, int field) const;   // as RowValue reads a row
    QByteArray fieldBytes(int field) const;
    void writeField(int field, const QVariant &v);
    const FieldDef &def(int field) const;
    void checkActive() const;
    void endPending();
    void discardPending();
    void attachStore(std::shared_ptr<RowStore> s);
    void rebuild(bool keepCurrent, bool resort = true);
    void sortRows();
    void emitMoved();
    struct Impl;
    std::unique_ptr<Impl> d;
    QString fileName;
    QString indexFieldNames;
    QString filterText;
    bool filtered = false;
};

// Record rules of one owner, run by the table for the life of this object: when it goes, the
// rules it set go with it (those set by others stay). A page keeps one as a member, so its
// rules stop before its controls go.
class TRecordRules {
public:
    using Rule = std::function<void(TClientTable &)>;
    TRecordRules(TClientTable &table, Rule onNewRecord, Rule beforePost = {}, Rule afterPost = {});
    ~TRecordRules();
    TRecordRules(const TRecordRules &) = delete;
    TRecordRules &operator=(const TRecordRules &) = delete;

private:
    QPointer<TClientTable> t;
    bool onNew, before, after;   // which of the table's rules are this object's
};

// Many posts in a row (a merge) at the cost of one each. While it lives, every table open
// on the file keeps its rows where they are, adds new rows at the end of its rows, sorts
// nothing and tells nothing, so a row number read before stays good for the whole change
// (deletes excepted). When it goes, each table sorts once and tells one change.
class TBulkChange {
public:
    explicit TBulkChange(TClientTable &table);
    ~TBulkChange();
    TBulkChange(const TBulkChange &) = delete;
    TBulkChange &operator=(const TBulkChange &) = delete;

private:
    std::shared_ptr<RowStore> store;
    QList<QPair<QPointer<TClientTable>, bool>> blocked;   // table, its earlier signal block
};
