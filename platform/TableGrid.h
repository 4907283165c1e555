#pragma once
// Grid over a table's visible rows in index order: one column per field in layout
// order (a column number is a field number), kept in step with the table's current
// record both ways. With the Editing option a cell is edited in place through the
// page's own field binding of its column, so the page's record rules apply to it.

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTableView>

#include "platform/FieldBinding.h"
#include "store/ClientTable.h"

class TableGrid;

class TableGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableGridModel(QObject *parent = nullptr);

    void SetTable(TClientTable *table);
    TClientTable *Table() const { return table; }
    void SetFontColor(const QColor &c);
    QColor FontColor() const { return fontColor; }
    void SetColumnTitle(int column, const QString &title);

    // Null: the style's text colour shows instead of FontColor.
    void SetStyleOwnsColor(bool on);
    bool StyleOwnsColor() const { return styleOwnsColor; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Re-reads the row count (and the columns when the layout changed).
    void Refresh();
    // The values of a row changed.
    void RefreshRow(int row);
    // One row came or went; every row from there on moved by one.
    void RowInserted(int row);
    void RowRemoved(int row);
    // The rows from one to the other (both included) show other records.
    void RefreshRows(int from, int to);

signals:
    void ColumnsReset();

private:
    friend class TableGrid;
    QPointer<TClientTable> table;
    TableGrid *grid = nullptr;
    QColor fontColor;
    bool styleOwnsColor = false;
    QHash<int, QString> titles;
    int rows = 0;
    int cols = 0;
};

class TableGrid : public QTableView {
    Q_OBJECT
public:
    // The grid's behaviours, as a page sets them.
    enum Option {
        Editing = 0x1,                      // cells edited in place
        ColumnResize = 0x2,                 // the user drags column widths
        ColumnMove = 0x4,                   // the user drags columns to other places
        ColLines = 0x8,                     // lines between columns
        RowLines = 0x10,                    // lines between rows
        Tabs = 0x20,                        // Tab moves from cell to cell
        Header = 0x40,                      // the column header is shown
        HeaderClick = 0x80,                 // header sections take clicks
        AutoDisplacement = 0x100,           // scrolls while dragging past an edge
        AlternatingRowBackground = 0x200,   // row bands
        RowSelect = 0x400,                  // the whole row is selected
    };
    Q_DECLARE_FLAGS(Options, Option)

    explicit TableGrid(QWidget *parent = nullptr);

    void SetTable(TClientTable *table);
    TClientTable *Table() const;
    TableGridModel *Model() const { return gridModel; }

    // Width 0 hides the column; the widths outlive a change of the table's layout.
    void SetColumnWidth(int column, int width);
    int ColumnWidth(int column) const;
    void SetColumnTitle(int column, const QString &title);
    void SetFontColor(const QColor &color);
    QColor FontColor() const;
    // The style's text colour shows in place of FontColor (until set back to false).
    void SetStyleOwnsColor(bool on);
    bool StyleOwnsColor() const;
    void SetBands(bool on);
    bool Bands() const;
    void SetOptions(Options options);
    Options GridOptions() const { return options; }

    // Where the field bindings of the grid's table live (the page): a cell is editable when
    // its field has a writable binding there, and an edit goes through that binding.
    void SetBindingRoot(QWidget *root);
    FieldBinding *BindingOf(int column) const;

    // Column widths in one batch (no repaint in between).
    void BeginUpdate();
    void EndUpdate();

    // A cell editor that is open writes its text through the column's binding and closes;
    // false when none was open.
    bool CommitEditor();
    // The grid whose cell editor (or the grid itself) is the widget; null when none.
    static TableGrid *Around(QWidget *widget);

protected:
    void changeEvent(QEvent *e) override;

private:
    friend class TableGridModel;
    bool WriteCell(int row, int column, const QString &text);
    void ApplyOwnColor();
    void TableDataChanged();
    void TableRowsChanged();
    void TableRecordChanged();
    void SelectCurrent();
    void RowPicked(const QModelIndex &current);
    void ApplyWidths();

    TableGridModel *gridModel;
    QPointer<TClientTable> table;
    QHash<int, int> widths;
    bool syncing = false;
    int lastRow = -1;
    int updateDepth = 0;
    Options options;
    QPointer<QWidget> bindingRoot;
    // Column -> its writing binding, and whether one was found (a deleted one is looked up again).
    mutable QHash<int, QPair<QPointer<FieldBinding>, bool>> writers;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TableGrid::Options)
