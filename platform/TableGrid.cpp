/*
 * Shows a TClientTable in a QTableView through TableGridModel, which reads cells straight from the
 * table and caches only the row and column counts. TableGrid turns each table signal into the
 * narrowest model change it can. It falls back to a full Refresh whenever its row count disagrees
 * with the table's. SelectCurrent keeps the view's current row on the table's current record, and
 * RowPicked turns a row the user picks into SetRecNo. The syncing flag marks selection changes the
 * grid makes itself, so RowPicked ignores them. Edits go from setData to WriteCell, which moves
 * the table if needed and writes through the column's FieldBinding.
 */
#include "platform/TableGrid.h"

#include "platform/FieldBinding.h"
#include "store/ClientTable.h"
#include "store/DateText.h"

#include <QBrush>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QtDebug>
#include <exception>
#include <functional>

namespace {

QString DateTimeText(const QDateTime &dt) { return datetext::DateTimeToText(dt); }

// Null or invalid values show as empty. A Memo shows only its first line, without a trailing CR:
// "ab\r\ncd" gives "ab". Booleans show True or False, and blobs show a fixed marker.
QString CellText(FieldType type, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (type) {
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    case FieldType::Memo: {
        const QString s = v.toString();
        const qsizetype nl = s.indexOf(QLatin1Char('\n'));
        QString first = nl < 0 ? s : s.left(nl);
        if (first.endsWith(QLatin1Char('\r')))
            first.chop(1);
        return first;
    }
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::DateTime:
        return DateTimeText(v.toDateTime());
    default:
        return v.toString();
    }
}

}   // namespace

TableGridModel::TableGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void TableGridModel::SetTable(TClientTable *t)
{
    beginResetModel();
    table = t;
    // rows is a cached count: an inactive table shows no rows but still shows its columns.
    rows = (t && t->Active()) ? t->RecordCount() : 0;
    cols = t ? t->FieldCount() : 0;
    endResetModel();
    // ColumnsReset makes TableGrid apply its stored widths and hidden columns again to the header
    // the reset rebuilt.
    emit ColumnsReset();
}

void TableGridModel::SetFontColor(const QColor &c)
{
    fontColor = c;
    if (rows > 0 && cols > 0)
        emit dataChanged(index(0, 0), index(rows - 1, cols - 1), {Qt::ForegroundRole});
}

void TableGridModel::SetStyleOwnsColor(bool on)
{
    styleOwnsColor = on;
    if (rows > 0 && cols > 0)
        emit dataChanged(index(0, 0), index(rows - 1, cols - 1), {Qt::ForegroundRole});
}

void TableGridModel::SetColumnTitle(int column, const QString &title)
{
    // A title is stored even for a column beyond the current count; headerData uses it once that
    // column exists.
    titles.insert(column, title);
    if (column >= 0 && column < cols)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

int TableGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows; }

int TableGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : cols; }

QVariant TableGridModel::data(const QModelIndex &idx, int role) const
{
    // Checked against the cached counts here and against the live table below, because the table
    // can change before the model hears of it.
    if (!idx.isValid() || !table || idx.row() >= rows || idx.column() >= cols)
        return QVariant();
    if (role == Qt::ForegroundRole)
        return fontColor.isValid() && !styleOwnsColor ? QVariant(QBrush(fontColor)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole)
        return QVariant();
    try {
        if (!table->Active() || idx.row() >= table->RecordCount() || idx.column() >= table->FieldCount())
            return QVariant();
        const FieldType type = table->FieldDefs.at(idx.column()).type;
        if (role == Qt::ToolTipRole)
            return QVariant();
        QString text = CellText(type, table->RowValue(idx.row(), idx.column()));
        // A cell shows a few hundred characters at most: a longer text is not laid out whole.
        constexpr qsizetype kShown = 1000;
        // Only the displayed text is cut, and EditRole keeps the whole value for an editor.
        // Example: a 5000-character text shows as its first 1000 characters plus an ellipsis.
        if (role == Qt::DisplayRole && text.size() > kShown)
            text = text.left(kShown) + QChar(0x2026);
        return text;
    } catch (const std::exception &e) {
        qWarning().noquote() << "grid cell:" << e.what();
        return QVariant();
    }
}

Qt::ItemFlags TableGridModel::flags(const QModelIndex &idx) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(idx);
    // A cell is editable only when the grid has the Editing option and a FieldBinding can write
    // that column's field.
    if (idx.isValid() && grid && (grid->GridOptions() & TableGrid::Editing) && grid->BindingOf(idx.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableGridModel::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !idx.isValid() || !grid)
        return false;
    // The model holds no values: a write goes through the grid, which finds the binding and moves
    // the table.
    return grid->WriteCell(idx.row(), idx.column(), value.toString());
}

QVariant TableGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Row headers count from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (titles.contains(section))
        return titles.value(section);
    if (table && section >= 0 && section < table->FieldDefs.size())
        return table->FieldDefs.at(section).name;
    return QVariant();
}

void TableGridModel::Refresh()
{
    const int newCols = table ? table->FieldCount() : 0;
    const int newRows = (table && table->Active()) ? table->RecordCount() : 0;
    // A change in column count needs a full reset, after which ColumnsReset restores the widths.
    if (newCols != cols) {
        beginResetModel();
        cols = newCols;
        rows = newRows;
        endResetModel();
        emit ColumnsReset();
        return;
    }
    // Same columns: grow or shrink the rows and repaint the rest, keeping the header.
    if (newRows > rows) {
        // Example: with rows 10 and newRows 12, rows 10..11 are inserted; the dataChanged below
        // then repaints all 12, since any row may hold new values.
        beginInsertRows(QModelIndex(), rows, newRows - 1);
        rows = newRows;
        endInsertRows();
    } else if (newRows < rows) {
        beginRemoveRows(QModelIndex(), newRows, rows - 1);
        rows = newRows;
        endRemoveRows();
    }
    if (rows > 0 && cols > 0)
        emit dataChanged(index(0, 0), index(rows - 1, cols - 1), {Qt::DisplayRole});
}

void TableGridModel::RefreshRow(int row)
{
    if (row >= 0 && row < rows && cols > 0)
        emit dataChanged(index(row, 0), index(row, cols - 1), {Qt::DisplayRole});
}

void TableGridModel::RefreshRows(int from, int to)
{
    // Clips the range to existing rows: from 2 to 9 with 5 rows repaints rows 2..4. With no rows,
    // to becomes -1 and nothing is sent.
    from = qMax(0, qMin(from, to));
    to = qMin(rows - 1, qMax(from, to));
    if (from <= to && cols > 0)
        emit dataChanged(index(from, 0), index(to, cols - 1), {Qt::DisplayRole});
}

void TableGridModel::RowInserted(int row)
{
    // row == rows is allowed as an append; anything else outside that range means the model is out
    // of step, so everything is read again.
    if (row < 0 || row > rows) {
        Refresh();
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    ++rows;
    endInsertRows();
}

void TableGridModel::RowRemoved(int row)
{
    if (row < 0 || row >= rows) {
        Refresh();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    --rows;
    endRemoveRows();
}

TableGrid::TableGrid(QWidget *parent) : QTableView(parent), gridModel(new TableGridModel(this))
{
    // The model calls back through grid to decide editability and to write cells.
    gridModel->grid = this;
    setModel(gridModel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font height plus 6 pixels; changeEvent recomputes it when the font or
    // style changes.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Editing is not among the defaults, so the grid starts read-only.
    SetOptions(RowSelect | ColumnResize | ColumnMove | ColLines | RowLines | Tabs | Header | HeaderClick | AutoDisplacement);

    connect(gridModel, &TableGridModel::ColumnsReset, this, &TableGrid::ApplyWidths);
    // A current-row change made by the user becomes a table move; changes made by the grid itself
    // are screened out by syncing.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { RowPicked(current); });
}

void TableGrid::SetTable(TClientTable *t)
{
    if (table)
        disconnect(table, nullptr, this, nullptr);
    table = t;
    // Cached bindings refer to the old table's fields, so they are dropped.
    writers.clear();
    {
        // A model reset moves the current index; syncing stops RowPicked from moving the table in
        // response.
        const QScopedValueRollback<bool> guard(syncing, true);
        gridModel->SetTable(t);
    }
    if (t) {
        // One record's change touches its row alone; a new order or a reset, every row.
        connect(t, &TClientTable::RowChanged, this, [this](int row) {
            gridModel->RefreshRow(row);
            TableRowsChanged();
        });
        connect(t, &TClientTable::RowMoved, this, [this](int from, int to) {
            // A moved record repaints every row between its old and new place.
            gridModel->RefreshRows(from, to);
            TableRowsChanged();
        });
        connect(t, &TClientTable::RowInserted, this, [this](int row) {
            {
                const QScopedValueRollback<bool> guard(syncing, true);
                gridModel->RowInserted(row);
            }
            TableRowsChanged();
        });
        connect(t, &TClientTable::RowRemoved, this, [this](int row) {
            {
                const QScopedValueRollback<bool> guard(syncing, true);
                gridModel->RowRemoved(row);
            }
            TableRowsChanged();
        });
        // A new order or a reset can touch any row, so the whole model is read again.
        connect(t, &TClientTable::RowsReordered, this, &TableGrid::TableDataChanged);
        connect(t, &TClientTable::RowsReset, this, &TableGrid::TableDataChanged);
        connect(t, &TClientTable::RecordChanged, this, &TableGrid::TableRecordChanged);
        // A state change is handled like a record change, since the current row may need
        // repainting.
        connect(t, &TClientTable::StateChanged, this, &TableGrid::TableRecordChanged);
    }
    SelectCurrent();
}

TClientTable *TableGrid::Table() const { return table; }

void TableGrid::TableDataChanged()
{
    {
        const QScopedValueRollback<bool> guard(syncing, true);
        gridModel->Refresh();
    }
    SelectCurrent();
}

void TableGrid::TableRowsChanged()
{
    // Rows that the table told of one by one add up to its count; otherwise read it all again.
    const int count = (table && table->Active()) ? table->RecordCount() : 0;
    // Example: the model has 10 rows and the table now counts 11 without a RowInserted being seen,
    // so the whole model is reread instead of only the selection being fixed.
    if (count != gridModel->rowCount()) {
        TableDataChanged();
        return;
    }
    SelectCurrent();
}

void TableGrid::TableRecordChanged()
{
    if (!table)
        return;
    // A post can change the row count without a reorder: follow it.
    const int count = table->Active() ? table->RecordCount() : 0;
    if (count != gridModel->rowCount()) {
        TableDataChanged();
        return;
    }
    // lastRow is the row SelectCurrent showed before; repainting both the old and the new current
    // row updates both.
    gridModel->RefreshRow(lastRow);
    gridModel->RefreshRow(table->CurrentRow());
    SelectCurrent();
}

void TableGrid::SelectCurrent()
{
    // Every selection change made here follows the table, so RowPicked must not send it back as a
    // move.
    const QScopedValueRollback<bool> guard(syncing, true);
    const int row = (table && table->Active()) ? table->CurrentRow() : -1;
    lastRow = row;
    // With no current record or nothing to show, the selection is cleared so no stale highlight
    // remains.
    if (row < 0 || row >= gridModel->rowCount() || gridModel->columnCount() == 0) {
        selectionModel()->clear();
        return;
    }
    // Keep the current column when it is shown, else the first shown one.
    int col = currentIndex().isValid() ? currentIndex().column() : -1;
    if (col < 0 || isColumnHidden(col)) {
        col = 0;
        // The loop stops at the last column even when every column is hidden, so col stays a valid
        // index.
        while (col < gridModel->columnCount() - 1 && isColumnHidden(col))
            ++col;
    }
    const QModelIndex idx = gridModel->index(row, col);
    QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
    // With RowSelect the whole row is selected, not just the cell.
    if (options & RowSelect)
        how |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(idx, how);
    scrollTo(idx);
}

void TableGrid::RowPicked(const QModelIndex &current)
{
    if (syncing || !table || !current.isValid())
        return;
    // Picking the row the table is already on does nothing, so no SetRecNo runs and no pending
    // edit is posted.
    if (current.row() == table->CurrentRow())
        return;
    try {
        // SetRecNo counts from 1, while view rows count from 0.
        table->SetRecNo(current.row() + 1);
    } catch (const TableError &e) {
        FieldBinding::ReportError(e.text);
    } catch (const std::exception &e) {
        FieldBinding::ReportError(QString::fromUtf8(e.what()));
    }
    // The table may have refused or moved elsewhere: show where it is.
    SelectCurrent();
}

void TableGrid::SetColumnWidth(int column, int width)
{
    // The width is stored even for a column that does not exist yet, so ApplyWidths can use it
    // later; zero or less hides the column.
    widths.insert(column, width);
    if (column < 0 || column >= gridModel->columnCount())
        return;
    if (width <= 0) {
        setColumnHidden(column, true);
    } else {
        setColumnHidden(column, false);
        setColumnWidth(column, width);
    }
}

// A hidden column reports 0, the same convention SetColumnWidth uses to hide one.
int TableGrid::ColumnWidth(int column) const { return isColumnHidden(column) ? 0 : columnWidth(column); }

void TableGrid::ApplyWidths()
{
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        if (it.key() < 0 || it.key() >= gridModel->columnCount())
            continue;
        setColumnHidden(it.key(), it.value() <= 0);
        if (it.value() > 0)
            setColumnWidth(it.key(), it.value());
    }
}

void TableGrid::SetColumnTitle(int column, const QString &title) { gridModel->SetColumnTitle(column, title); }

void TableGrid::SetFontColor(const QColor &color)
{
    gridModel->SetFontColor(color);
    ApplyOwnColor();
    viewport()->update();
}

QColor TableGrid::FontColor() const { return gridModel->FontColor(); }

void TableGrid::SetStyleOwnsColor(bool on)
{
    gridModel->SetStyleOwnsColor(on);
    ApplyOwnColor();
    viewport()->update();
}

bool TableGrid::StyleOwnsColor() const { return gridModel->StyleOwnsColor(); }

// A style sheet outranks the item colours: the grid's own sheet puts its colour back on top.
void TableGrid::ApplyOwnColor()
{
    const QColor c = gridModel->FontColor();
    // An empty sheet lets the style's or palette's colour show through.
    if (StyleOwnsColor() || !c.isValid()) {
        setStyleSheet(QString());
        return;
    }
    // Selected cells keep the highlighted-text colour, so their text stays readable on the
    // highlight.
    setStyleSheet(QStringLiteral("QTableView::item { color: %1; }"
                                 "QTableView::item:selected { color: palette(highlighted-text); }")
                      .arg(c.name(QColor::HexRgb)));
}

void TableGrid::SetBands(bool on)
{
    // Only AlternatingRowBackground is toggled; every other option passes through SetOptions
    // unchanged.
    SetOptions(on ? options | AlternatingRowBackground : options & ~Options(AlternatingRowBackground));
}

bool TableGrid::Bands() const { return alternatingRowColors(); }

void TableGrid::SetOptions(Options o)
{
    options = o;
    // With Editing on, a double click, the platform's edit key or any typed key opens an editor.
    setEditTriggers(
        (o & Editing) ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed)
                      : QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode((o & ColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(o & ColumnMove);
    // The view draws row and column lines together.
    setShowGrid((o & ColLines) || (o & RowLines));
    setTabKeyNavigation(o & Tabs);
    horizontalHeader()->setVisible(o & Header);
    horizontalHeader()->setSectionsClickable(o & HeaderClick);
    setAutoScroll(o & AutoDisplacement);
    setAlternatingRowColors(o & AlternatingRowBackground);
    setSelectionBehavior((o & RowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    // The selection is made again, because RowSelect decides whether it spans the whole row.
    SelectCurrent();
}

void TableGrid::SetBindingRoot(QWidget *root)
{
    bindingRoot = root;
    // Bindings are looked up under the root, so a new root empties the cache.
    writers.clear();
}

FieldBinding *TableGrid::BindingOf(int column) const
{
    if (!bindingRoot || !table || column < 0 || column >= table->FieldCount())
        return nullptr;
    // Looked up once per column (cells ask while they paint); a binding made again is found again.
    const auto it = writers.constFind(column);
    // Each entry keeps the binding and whether one was found. A column found without a binding
    // returns null again. A found binding is reused while its pointer is set. A binding whose
    // pointer has become null is looked up anew.
    if (it != writers.cend() && (!it->second || it->first))
        return it->first;
    FieldBinding *b = FieldBinding::WriterOf(bindingRoot, table, table->FieldDefs.at(column).name);
    writers.insert(column, {b, b != nullptr});
    return b;
}

bool TableGrid::WriteCell(int row, int column, const QString &text)
{
    FieldBinding *b = BindingOf(column);
    if (!b || !table || !table->Active())
        return false;
    try {
        if (row != table->CurrentRow())
            table->SetRecNo(row + 1);   // posts a pending edit of another row, with its rules
    } catch (const TableError &e) {
        FieldBinding::ReportError(e.text);
        SelectCurrent();
        return false;
    } catch (const std::exception &e) {
        FieldBinding::ReportError(QString::fromUtf8(e.what()));
        SelectCurrent();
        return false;
    }
    // The table may have refused the move or ended on another row; writing then would change the
    // wrong record.
    if (row != table->CurrentRow())
        return false;
    const bool ok = b->WriteText(text);
    // The row is repainted so it shows the value as the table now holds it.
    gridModel->RefreshRow(table->CurrentRow());
    return ok;
}

bool TableGrid::CommitEditor()
{
    // Returns false when no cell editor is open, so the caller knows nothing was written.
    if (state() != QAbstractItemView::EditingState)
        return false;
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return false;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

TableGrid *TableGrid::Around(QWidget *widget)
{
    // Walks up through the parents but stops at the window, so a control inside a grid, such as a
    // cell editor, finds that grid.
    for (QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (auto *grid = qobject_cast<TableGrid *>(w))
            return grid;
    }
    return nullptr;
}

void TableGrid::changeEvent(QEvent *e)
{
    QTableView::changeEvent(e);
    // A style with larger letters needs taller rows.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void TableGrid::BeginUpdate()
{
    // Calls nest: only the outermost BeginUpdate turns painting off.
    if (updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TableGrid::EndUpdate()
{
    // An EndUpdate at depth zero is ignored; the last matching one turns painting back on and
    // repaints the viewport.
    if (updateDepth > 0 && --updateDepth == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
    }
}
