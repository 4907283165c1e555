#pragma once
// Read-only grid over a table's visible rows in index order: one column per
// field in layout order (a column number is a field number), kept in step
// with the table's current record both ways.

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTableView>

#include "store/ClientTable.h"

class TableGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableGridModel(QObject *parent = nullptr);

    void SetTable(TClientTable *table);
    TClientTable *Table() const { return table; }
    void SetFontColor(const QColor &c);
    QColor FontColor() const { return fontColor; }
    void SetColumnTitle(int column, const QString &title);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Re-reads the row count (and the columns when the layout changed).
    void Refresh();
    // The values of the current row changed.
    void RefreshRow(int row);

signals:
    void ColumnsReset();

private:
    QPointer<TClientTable> table;
    QColor fontColor;
    QHash<int, QString> titles;
    int rows = 0;
    int cols = 0;
};

class TableGrid : public QTableView {
    Q_OBJECT
public:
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
    void SetBands(bool on);
    bool Bands() const;

    // Column widths in one batch (no repaint in between).
    void BeginUpdate();
    void EndUpdate();

private:
    void TableDataChanged();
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
};
