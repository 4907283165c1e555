/*
 * Shows day columns split into rows of Unit seconds and lays overlapping items side by side. Mouse
 * and keyboard select cells and insert, move, resize, edit or delete items. Items cache their span
 * as wall seconds: the Julian day times 86400 plus the clock reading's seconds. wallclock turns
 * such seconds back into points in time. TPlannerItems owns items by shared pointer and detaches
 * removed ones, so a holder then finds planner null. Changes mark the lane layout dirty, and
 * EnsureLayout rebuilds it before painting and hit tests. Signal handlers may delete items or the
 * planner, so both are rechecked after each emit.
 */
#include "platform/DayPlanner.h"

#include "store/WallClock.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <exception>
#include <queue>

namespace {

// Seconds in one wall-clock day; wall seconds ignore clock changes, so every day has this many.
constexpr qint64 Day = 86400;
// Seconds covered by one grid row.
constexpr qint64 Unit = TDayPlanner::UnitMinutes * 60;
constexpr int ColumnMargin = 8;   // free strip at the right of each column for range picks
constexpr int EdgeGrip = 4;       // pixels at an item's top and bottom that resize it

// A clock reading as one number, with no zone offset: 06:30 on Julian day 2451545 gives 2451545 ×
// 86400 + 23400.
qint64 Wall(const QDateTime &dt) { return qint64(dt.date().toJulianDay()) * Day + dt.time().msecsSinceStartOfDay() / 1000; }

// Midnight at or before the value; the double modulo keeps negative inputs right, so -10 gives
// -86400, not 0.
qint64 FloorDay(qint64 wall) { return wall - (wall % Day + Day) % Day; }
// Rounds to the nearest row boundary within the day, halves rounding up: if Unit is 1800, 06:44
// snaps to 06:30 and 06:45 to 07:00.
qint64 Snap(qint64 wall) { return FloorDay(wall) + ((wall - FloorDay(wall) + Unit / 2) / Unit) * Unit; }

QDate WallDate(qint64 wall) { return QDate::fromJulianDay(FloorDay(wall) / Day); }
// Seconds since that midnight, as a time of day.
QTime WallTime(qint64 wall) { return QTime::fromMSecsSinceStartOfDay(int(wall - FloorDay(wall)) * 1000); }

// Start and end at the given wall-clock seconds, as points in time (a time a clock change
// skips moves past the gap).
wallclock::Span FromWall(qint64 s, qint64 e)
{
    return wallclock::Converter().ToSpan(WallDate(s), WallTime(s), WallDate(e), WallTime(e));
}

// Event handlers run through this, so an exception is logged instead of leaving the handler into
// Qt's event loop.
template <class F> void Guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        qWarning("TDayPlanner: %s", e.what());
    } catch (...) {
        qWarning("TDayPlanner: unknown error");
    }
}

}   // namespace

// ---------------------------------------------------------------- item

void TPlannerItem::SetTitle(const QString &v)
{
    // Title, text and colour changes only repaint; Changed(false) keeps the lane layout.
    title = v;
    Changed(false);
}
void TPlannerItem::SetText(const QString &v)
{
    text = v;
    Changed(false);
}
void TPlannerItem::SetStartTime(const QDateTime &v)
{
    // The cached wall span is refreshed before the planner hears of the change, so its relayout
    // sees the new times.
    start = wallclock::Normalized(v);
    UpdateSpan();
    Changed(true);
}
void TPlannerItem::SetEndTime(const QDateTime &v)
{
    end = wallclock::Normalized(v);
    UpdateSpan();
    Changed(true);
}
void TPlannerItem::SetTitleColor(const QColor &v)
{
    titleColor = v;
    Changed(false);
}
void TPlannerItem::SetTitleFontColor(const QColor &v)
{
    titleFontColor = v;
    Changed(false);
}
void TPlannerItem::SetColor(const QColor &v)
{
    color = v;
    Changed(false);
}
void TPlannerItem::SetFontColor(const QColor &v)
{
    fontColor = v;
    Changed(false);
}

// Adds the day shift UpdateSpan found, so the reported end matches the cached s1.
QDateTime TPlannerItem::EndTime() const { return endShiftDays ? wallclock::Normalized(end.addDays(endShiftDays)) : end; }

void TPlannerItem::UpdateSpan()
{
    endShiftDays = 0;
    // With either time invalid, s0 and s1 stay as they were and spanValid false makes layout and
    // EnsureItemVisible skip the item.
    spanValid = start.isValid() && end.isValid();
    if (!spanValid)
        return;
    s0 = Wall(start);
    s1 = Wall(end);
    // The whole days wallclock::EndDaysOn reports are added to the end, here in wall seconds and
    // in EndTime alike.
    endShiftDays = int(wallclock::EndDaysOn(start.date(), start.time(), end.date(), end.time()));
    s1 += endShiftDays * Day;
}

void TPlannerItem::Changed(bool times)
{
    // A detached item, planner null, notifies nobody.
    if (planner)
        planner->ItemUpdated(this, times);
}

// ---------------------------------------------------------------- items

std::shared_ptr<TPlannerItem> TPlannerItems::AddShared()
{
    auto it = std::make_shared<TPlannerItem>();
    // New items take the default item's colours.
    const TPlannerDefaultItem &d = planner->defaultItem;
    it->titleColor = d.TitleColor;
    it->titleFontColor = d.TitleFontColor;
    it->color = d.Color;
    it->fontColor = d.FontColor;
    // 06:30 to 07:00 today; local-time conversions are slow, so the pair is kept for a second.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Recomputed after a second, or at once when the system clock went back.
    if (!defaultStart.isValid() || now - defaultStamp > 1000 || now < defaultStamp) {
        const QDate today = QDate::currentDate();
        defaultStart = wallclock::ToInstant(today, QTime(6, 30));
        defaultEnd = wallclock::ToInstant(today, QTime(7, 0));
        defaultStamp = now;
    }
    it->start = defaultStart;
    it->end = defaultEnd;
    // The wall span is filled before the planner is told, so layout sees it.
    it->UpdateSpan();
    it->planner = planner;
    // index is the item's place in list; RemoveAt renumbers those after it.
    it->index = int(list.size());
    list.push_back(it);
    planner->ItemUpdated(it.get(), true);
    return it;
}

TPlannerItem *TPlannerItems::Add() { return AddShared().get(); }

// Out of range gives null.
TPlannerItem *TPlannerItems::Item(int index) const { return index >= 0 && index < Count() ? list[size_t(index)].get() : nullptr; }

std::shared_ptr<TPlannerItem> TPlannerItems::Shared(const TPlannerItem *item) const
{
    // An owning pointer only while the item still belongs to this planner; removed or foreign
    // items give an empty one and callers stop there.
    if (!item || item->planner != planner || item->index < 0 || item->index >= Count())
        return {};
    return list[size_t(item->index)];
}

void TPlannerItems::Clear()
{
    // Detach first: a handler may still hold an item; it must no longer reach the planner.
    for (auto &it : list) {
        it->planner = nullptr;
        it->index = -1;
        it->selected = false;
    }
    // Moved out before ItemsCleared, so the planner drops its selection pointers while the old
    // items still live.
    auto old = std::move(list);
    list.clear();
    planner->ItemsCleared();
    old.clear();   // frees every item nobody else holds
}

void TPlannerItems::RemoveAt(int index)
{
    if (index < 0 || index >= Count())
        return;
    // This copy keeps the item alive through ItemRemoved even when the list held the only other
    // reference.
    auto it = list[size_t(index)];
    list.erase(list.begin() + index);
    // Indexes after the gap shift down: removing index 2 of 5 turns 3 and 4 into 2 and 3.
    for (size_t i = size_t(index); i < list.size(); ++i)
        list[i]->index = int(i);
    it->planner = nullptr;
    it->index = -1;
    it->selected = false;
    // Told after detaching, so the planner drops its selection and active references.
    planner->ItemRemoved(it.get());
}

// ---------------------------------------------------------------- dialog

TPlannerItemDialog::TPlannerItemDialog(QWidget *parent, const QString &caption, const TPlannerDialogData &d)
    : QDialog(parent), data(d)
{
    setWindowTitle(caption);
    setObjectName("PlannerItemDialog");
    auto *form = new QFormLayout;
    const QLocale loc;
    auto *when =
        new QLabel(loc.toString(d.StartTime, QLocale::ShortFormat) + " - " + loc.toString(d.EndTime, QLocale::ShortFormat));
    // The times are shown as plain text, never as rich text.
    when->setTextFormat(Qt::PlainText);
    when->setObjectName("TimeLabel");
    form->addRow(tr("Time"), when);
    titleEdit = new QLineEdit(d.Title);
    titleEdit->setObjectName("TitleEdit");
    form->addRow(tr("&Title"), titleEdit);
    textEdit = new QPlainTextEdit(d.Text);
    textEdit->setObjectName("TextEdit");
    // Tab leaves the text box instead of typing a tab.
    textEdit->setTabChangesFocus(true);
    textEdit->setAccessibleName(tr("Text"));
    form->addRow(tr("Te&xt"), textEdit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(buttons);
    titleEdit->selectAll();
    titleEdit->setFocus();
    resize(360, 240);
}

TPlannerDialogData TPlannerItemDialog::Data() const
{
    // Times come back as given; only title and text are editable here.
    TPlannerDialogData d = data;
    d.Title = titleEdit->text();
    d.Text = textEdit->toPlainText();
    return d;
}

// ---------------------------------------------------------------- settings

void TDayPlanner::TModeSettings::SetStartTime(const QDateTime &v)
{
    startTime = v;
    // A new start date moves every column's day, so lanes are rebuilt.
    planner->layoutDirty = true;
    planner->Redraw();
}

void TDayPlanner::TModeSettings::SetPositions(int v)
{
    // One to 31 day columns; the cell cursor's column is pulled into range.
    positions = std::clamp(v, 1, 31);
    planner->selCol = std::min(planner->selCol, positions - 1);
    planner->layoutDirty = true;
    planner->Redraw();
}

void TDayPlanner::TTimeLine::SetViewStart(const QDateTime &v)
{
    viewStart = v;
    // Scrolls to the row of the time of day; the date is not used. If Unit is 1800, 08:15 is 29700
    // s, row 16.
    if (v.isValid())
        planner->SetViewRow(v.time().msecsSinceStartOfDay() / 1000 / int(Unit));
}

void TDayPlanner::TTimeLine::SetDisplayUnitSize(int v)
{
    // Pixels per row, 8 to 200; the scroll range depends on it.
    unitSize = std::clamp(v, 8, 200);
    planner->UpdateScrollRange();
    planner->Redraw();
}

void TDayPlanner::TTimeLine::SetActiveStart(int row)
{
    // Rows from activeStart up to, not including, activeEnd are painted in the ground colour, the
    // rest slightly shaded.
    activeStart = row;
    planner->Redraw();
}
void TDayPlanner::TTimeLine::SetActiveEnd(int row)
{
    activeEnd = row;
    planner->Redraw();
}

// ---------------------------------------------------------------- planner

TDayPlanner::TDayPlanner(QWidget *parent) : QWidget(parent), items(this), modeSettings(this), timeLine(this)
{
    // The grid is painted in the text colours of the style (a style sheet sets these roles).
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    // The first column starts at today.
    modeSettings.startTime = QDateTime(QDate::currentDate(), QTime(0, 0));
    defaultItem.TitleColor = QColor(0x3A, 0x6E, 0xA5);
    defaultItem.TitleFontColor = Qt::white;
    defaultItem.Color = QColor(0xE6, 0xEF, 0xFA);
    defaultItem.FontColor = QColor(0x1A, 0x1A, 0x1A);
    // State colours for DrawItem's frames; SetItemsAppearance replaces them.
    appearance.ActiveTitleFill = appearance.ActiveFill = QColor(0xE0, 0x7B, 0x00);
    appearance.ActiveTitleFont = appearance.ActiveFont = Qt::white;
    appearance.SelectedTitleFill = appearance.SelectedFill = QColor(0x1E, 0x6F, 0xD9);
    appearance.SelectedTitleFont = appearance.SelectedFont = Qt::white;
    appearance.DisabledTitleFill = appearance.DisabledFill = QColor(0x9A, 0x9A, 0x9A);
    appearance.DisabledTitleFont = appearance.DisabledFont = QColor(0x60, 0x60, 0x60);

    // Header and ruler sizes come from the font; changeEvent measures again on a font change.
    UpdateMetrics();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    vbar = new QScrollBar(Qt::Vertical, this);
    vbar->setObjectName("PlannerScrollBar");
    vbar->setFocusPolicy(Qt::NoFocus);
    // Scrolling only repaints: row positions are computed from the bar's value each time.
    connect(vbar, &QScrollBar::valueChanged, this, [this] { update(); });
    // Needs the bar, so it runs after creating it.
    UpdateScrollRange();
}

TDayPlanner::~TDayPlanner()
{
    // drag and pendingRelease hold shared pointers; dropping them first lets Clear free every item
    // nobody else holds.
    drag = Drag();
    pendingRelease.reset();
    items.Clear();
}

void TDayPlanner::BeginUpdate() { ++updateDepth; }

void TDayPlanner::EndUpdate()
{
    // Nested calls count; only the outermost EndUpdate relayouts and repaints, and an extra call
    // at zero does nothing.
    if (updateDepth > 0 && --updateDepth == 0) {
        layoutDirty = true;
        update();
    }
}

void TDayPlanner::Redraw()
{
    // Held back while a BeginUpdate is in effect; EndUpdate repaints then.
    if (updateDepth == 0)
        update();
}

void TDayPlanner::SetItemsAppearance(const TPlannerItemsAppearance &a)
{
    appearance = a;
    Redraw();
}

void TDayPlanner::ItemUpdated(TPlannerItem *, bool times)
{
    // Only time changes move items between lanes.
    if (times)
        layoutDirty = true;
    Redraw();
}

void TDayPlanner::ItemsCleared()
{
    // The items are already detached and out of the list; the pointers to them go too.
    selectedItems.clear();
    activeItem = nullptr;
    columns.clear();
    layoutDirty = true;
    Redraw();
}

void TDayPlanner::ItemRemoved(TPlannerItem *item)
{
    selectedItems.removeAll(item);
    // The active item falls back to the most recently selected remaining one.
    if (activeItem == item)
        activeItem = selectedItems.isEmpty() ? nullptr : selectedItems.last();
    layoutDirty = true;
    Redraw();
}

// ---------------------------------------------------------------- geometry

int TDayPlanner::HeaderHeight() const { return headerH; }
int TDayPlanner::RulerWidth() const { return rulerW; }

void TDayPlanner::UpdateMetrics()
{
    const QFontMetrics fm = fontMetrics();
    // DrawItem takes headerH - 12 back as one line's height.
    headerH = fm.height() + 12;
    // Room for the widest label plus padding.
    rulerW = fm.horizontalAdvance("00:00") + 18;
    deleteHandle = std::min(14, fm.height());
}

// A hidden corner takes no room, a wide one at most half the planner.
int TDayPlanner::CornerWidth() const { return corner && !corner->isHidden() ? std::min(corner->width(), width() / 2) : 0; }

int TDayPlanner::GridLeft() const { return CornerWidth() + RulerWidth(); }

int TDayPlanner::ColumnWidth() const
{
    const int w = width() - GridLeft() - (vbar->isVisible() ? vbar->width() : 0);
    // Free width split evenly, at least 20 pixels: width 800, grid left 100 and a 16-pixel bar
    // leave 684, so seven columns get 97 each.
    return std::max(20, w / modeSettings.positions);
}

int TDayPlanner::ColumnX(int column) const { return GridLeft() + column * ColumnWidth(); }

int TDayPlanner::ColumnAt(int x) const
{
    if (x < GridLeft())
        return -1;
    const int c = (x - GridLeft()) / ColumnWidth();
    // Past the last column, in the rounding remainder or under the bar, there is no column.
    return c < modeSettings.positions ? c : -1;
}

int TDayPlanner::RowAt(int y) const
{
    const int v = y - HeaderHeight() + vbar->value();
    // Above the grid gives row 0, below it the last row: header 30, scroll 100, rows of 20 and y
    // 75 give 145 pixels, row 7.
    return std::clamp(v < 0 ? -1 : v / timeLine.unitSize, 0, RowCount - 1);
}

int TDayPlanner::SecondsAt(int y) const
{
    const qint64 v = y - HeaderHeight() + vbar->value();
    // Same scale in seconds, clamped to 0..Day so a drag below the grid reaches 24:00: 145 pixels
    // at 20 per row and Unit 1800 give 13050 s.
    return int(std::clamp<qint64>(v * Unit / timeLine.unitSize, 0, Day));
}

qint64 TDayPlanner::DayWall(int column) const
{
    // Midnight of the column's date in wall seconds.
    return qint64(modeSettings.startTime.date().addDays(column).toJulianDay()) * Day;
}

QDate TDayPlanner::ColumnDate(int column) const { return modeSettings.startTime.date().addDays(column); }

int TDayPlanner::ContentHeight() const { return RowCount * timeLine.unitSize; }

void TDayPlanner::UpdateScrollRange()
{
    // view is the height under the header; the bar shows only when the rows do not fit and sits at
    // the right edge under the header.
    const int view = std::max(0, height() - HeaderHeight());
    const int max = std::max(0, ContentHeight() - view);
    vbar->setRange(0, max);
    vbar->setPageStep(view);
    vbar->setSingleStep(timeLine.unitSize);
    vbar->setVisible(max > 0);
    const int w = vbar->sizeHint().width();
    vbar->setGeometry(width() - w, HeaderHeight(), w, view);
}

QRect TDayPlanner::CellRect(int column, int row) const
{
    return QRect(ColumnX(column), HeaderHeight() + row * timeLine.unitSize - vbar->value(), ColumnWidth(), timeLine.unitSize);
}

int TDayPlanner::ViewRow() const
{
    // Any pending fill runs first, so callers read the row after it.
    RunPendingFill();
    return vbar->value() / timeLine.unitSize;
}

void TDayPlanner::RunPendingFill() const
{
    if (!pendingFill)
        return;
    // Taken first: the fill itself reads the items.
    const std::function<void()> fill = std::exchange(pendingFill, nullptr);
    fill();
}

void TDayPlanner::showEvent(QShowEvent *e)
{
    // A pending fill runs before the planner shows.
    RunPendingFill();
    QWidget::showEvent(e);
}

void TDayPlanner::SetViewRow(int row)
{
    // The range is updated first, or setValue would clamp to a stale maximum; the row is kept in
    // the grid.
    UpdateScrollRange();
    vbar->setValue(std::clamp(row, 0, RowCount - 1) * timeLine.unitSize);
}

void TDayPlanner::EnsureRowVisible(int row)
{
    // Scrolls the least: a row above the view moves to the top, one below it to the bottom edge.
    const int top = row * timeLine.unitSize;
    const int view = height() - HeaderHeight();
    if (top < vbar->value())
        vbar->setValue(top);
    else if (top + timeLine.unitSize > vbar->value() + view)
        vbar->setValue(top + timeLine.unitSize - view);
}

// Lays the items of each shown day out in side-by-side lanes: items that overlap,
// directly or through others, share the column width.
void TDayPlanner::EnsureLayout() const
{
    // Rebuilt only when dirty or when the day count changed.
    if (!layoutDirty && int(columns.size()) == modeSettings.positions)
        return;
    layoutDirty = false;
    columns.assign(size_t(modeSettings.positions), {});
    for (int c = 0; c < modeSettings.positions; ++c) {
        const qint64 d0 = DayWall(c), d1 = d0 + Day;
        auto &col = columns[size_t(c)];
        for (const auto &sp : items.list) {
            const TPlannerItem *it = sp.get();
            if (!it->spanValid || it->s1 <= d0 || it->s0 >= d1)
                continue;
            // An item spanning several days appears in each column it touches, clipped to that
            // day; a and b are seconds from midnight, with one lane until the pass below.
            col.push_back({const_cast<TPlannerItem *>(it), int(std::max(it->s0, d0) - d0), int(std::min(it->s1, d1) - d0), 0, 1});
        }
        // By start, longer items first, then list order, so equal spans always land in the same
        // lanes.
        std::sort(col.begin(), col.end(), [](const Laid &x, const Laid &y) {
            if (x.a != y.a)
                return x.a < y.a;
            if (x.b != y.b)
                return x.b > y.b;
            return x.item->index < y.item->index;
        });
        // Short items still take a visible height; lay them out by that height.
        const int minSpan = int(Unit / 3);
        using Busy = std::pair<int, int>;   // (end, lane)
        // busy yields the earliest end, freeLanes the lowest number, so a freed lane is reused
        // from the left.
        std::priority_queue<Busy, std::vector<Busy>, std::greater<Busy>> busy;
        std::priority_queue<int, std::vector<int>, std::greater<int>> freeLanes;
        size_t clusterBegin = 0;
        int clusterEnd = -1, lanes = 0;
        auto closeCluster = [&](size_t endIdx) {
            for (size_t k = clusterBegin; k < endIdx; ++k)
                col[k].lanes = std::max(1, lanes);
        };
        for (size_t i = 0; i < col.size(); ++i) {
            Laid &l = col[i];
            // An item starting at or after every shown end so far begins a new cluster. Items
            // 09:00–10:00, 09:30–10:30 and 10:00–11:00 share two lanes, the third reusing lane 0;
            // one at 12:00 stands alone.
            if (l.a >= clusterEnd) {
                closeCluster(i);
                clusterBegin = i;
                lanes = 0;
                busy = {};
                freeLanes = {};
            }
            // Lanes of items that ended by this start are free again.
            while (!busy.empty() && busy.top().first <= l.a) {
                freeLanes.push(busy.top().second);
                busy.pop();
            }
            if (freeLanes.empty()) {
                l.lane = lanes++;
            } else {
                l.lane = freeLanes.top();
                freeLanes.pop();
            }
            // An item whose start equals its end still blocks its lane for Unit/3 seconds.
            const int shownEnd = std::max(l.b, l.a + minSpan);
            busy.push({shownEnd, l.lane});
            clusterEnd = std::max(clusterEnd, shownEnd);
        }
        closeCluster(col.size());
    }
}

QRect TDayPlanner::LaidRect(const Laid &l, int column) const
{
    // The right ColumnMargin stays free; lanes split the rest by integer division, so with 92
    // usable pixels lane 1 of 3 runs from x 30 up to 61.
    const int usable = ColumnWidth() - ColumnMargin;
    const int x0 = ColumnX(column) + usable * l.lane / l.lanes;
    const int x1 = ColumnX(column) + usable * (l.lane + 1) / l.lanes;
    const int top = HeaderHeight() - vbar->value();
    // Seconds to pixels at unitSize per Unit.
    const int y0 = top + int(qint64(l.a) * timeLine.unitSize / Unit);
    int y1 = top + int(qint64(l.b) * timeLine.unitSize / Unit);
    // At least 6 pixels or a third of a row tall.
    y1 = std::max(y1, y0 + std::max(6, timeLine.unitSize / 3));
    // QRect's corner form is inclusive, hence the -1.
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

QRect TDayPlanner::ItemRect(const TPlannerItem *item, int column) const
{
    // Foreign or detached items have no rectangle; column -1 searches every column and returns the
    // first piece found.
    if (!item || item->planner != this)
        return {};
    EnsureLayout();
    for (int c = 0; c < int(columns.size()); ++c) {
        if (column >= 0 && c != column)
            continue;
        for (const Laid &l : columns[size_t(c)])
            if (l.item == item)
                return LaidRect(l, c);
    }
    return {};
}

const TDayPlanner::Laid *TDayPlanner::HitItem(const QPoint &pos, int *column) const
{
    const int c = ColumnAt(pos.x());
    if (c < 0 || pos.y() < HeaderHeight())
        return nullptr;
    EnsureLayout();
    const auto &col = columns[size_t(c)];
    const Laid *hit = nullptr;
    // Selected items are drawn on top, so they are hit first.
    for (auto it = col.rbegin(); it != col.rend(); ++it) {
        // Reverse order meets the items painted last, the topmost, first.
        if (!LaidRect(*it, c).contains(pos))
            continue;
        if (it->item->selected) {
            hit = &*it;
            break;
        }
        // Without a selected hit, the topmost unselected one wins.
        if (!hit)
            hit = &*it;
    }
    if (hit && column)
        *column = c;
    return hit;
}

QRect TDayPlanner::DeleteHandleRect(const QRect &r) const
{
    // A square in the top-right corner that shrinks with narrow items.
    const int s = std::min(deleteHandle, r.width() - 2);
    return QRect(r.right() - s - 1, r.top() + 2, s, s);
}

// ---------------------------------------------------------------- selection and operations

void TDayPlanner::ClearItemSelection()
{
    for (TPlannerItem *it : selectedItems)
        it->selected = false;
    selectedItems.clear();
    activeItem = nullptr;
    Redraw();
}

void TDayPlanner::Select(TPlannerItem *item, bool toggle)
{
    // Toggle flips one item and keeps the rest. A plain select of an unselected item replaces the
    // selection; of a selected one, it leaves a group as it is.
    if (toggle) {
        if (item->selected) {
            item->selected = false;
            selectedItems.removeAll(item);
        } else {
            item->selected = true;
            selectedItems.append(item);
        }
    } else if (!item->selected) {
        ClearItemSelection();
        item->selected = true;
        selectedItems.append(item);
    }
    Redraw();
}

bool TDayPlanner::MakeActive(const ItemPtr &item)
{
    if (!item)
        return false;
    // Already active: no signal and nothing to recheck.
    if (activeItem == item.get())
        return true;
    if (!item->selected)
        Select(item.get(), false);
    activeItem = item.get();
    Redraw();
    QPointer<TDayPlanner> self(this);
    // Handlers may delete the planner or remove the item; the result tells the caller whether both
    // survived.
    emit AfterSelectItem(item.get());
    return self && item->planner == this;
}

void TDayPlanner::ApplySpan(TPlannerItem *item, qint64 s, qint64 e)
{
    // Wall seconds become points in time and UpdateSpan recomputes s0 and s1 from them, so a time
    // in a clock change's gap ends up past it.
    const wallclock::Span span = FromWall(s, e);
    item->start = span.start;
    item->end = span.end;
    item->UpdateSpan();
    item->Changed(true);
}

void TDayPlanner::RunInsert(int column, int row0, int row1, bool withDialog)
{
    // A selection dragged upwards works the same.
    if (row0 > row1)
        std::swap(row0, row1);
    const qint64 d0 = DayWall(column);
    TPlannerDialogData data;
    const wallclock::Span span = FromWall(d0 + row0 * Unit, d0 + (row1 + 1) * Unit);   // row 47 ends at 24:00
    data.StartTime = span.start;
    data.EndTime = span.end;
    data.Title = defaultItem.Title;
    data.Text = defaultItem.Text;
    QPointer<TDayPlanner> self(this);
    if (withDialog) {
        bool ok;
        // An InsertDialog callback replaces the built-in dialog; either may edit data.
        if (InsertDialog) {
            ok = InsertDialog(data);
        } else {
            TPlannerItemDialog dlg(this, tr("New Item"), data);
            ok = dlg.exec() == QDialog::Accepted;
            if (ok)
                data = dlg.Data();
        }
        // The dialog runs events, so the planner may be gone by now.
        if (!self || !ok)
            return;
    }
    // The item is made only after acceptance; title and text are set directly, and ApplySpan sends
    // the single change notice.
    ItemPtr item = items.AddShared();
    item->title = data.Title;
    item->text = data.Text;
    ApplySpan(item.get(), d0 + row0 * Unit, d0 + (row1 + 1) * Unit);
    // Times are read before the signal, whose handler may change the item.
    const QDateTime s = item->StartTime(), e = item->EndTime();
    emit AfterInsertItem(s, e, column, item.get());
    // The handler may have rebuilt the planner; select the new item only when it is still ours.
    if (!self || item->planner != this)
        return;
    // The new item becomes the only selected and active one, without AfterSelectItem; the cell
    // cursor is hidden.
    ClearItemSelection();
    Select(item.get(), false);
    activeItem = item.get();
    cellSelVisible = false;
    Redraw();
}

void TDayPlanner::RunUpdateDialog(const ItemPtr &item)
{
    // Other update modes open nothing here.
    if (interaction.UpdateMode != pumDialog)
        return;
    // Times are shown but not taken back: only title and text are applied.
    TPlannerDialogData data{item->StartTime(), item->EndTime(), item->title, item->text};
    QPointer<TDayPlanner> self(this);
    bool ok;
    if (UpdateDialog) {
        ok = UpdateDialog(item.get(), data);
    } else {
        TPlannerItemDialog dlg(this, tr("Edit Item"), data);
        ok = dlg.exec() == QDialog::Accepted;
        if (ok)
            data = dlg.Data();
    }
    // The planner may have been rebuilt while the dialog was open: drop the edit then.
    if (!self || !ok || item->planner != this)
        return;
    item->title = data.Title;
    item->text = data.Text;
    Redraw();
    emit ItemChanged(item.get());
}

bool TDayPlanner::RunDelete(const ItemPtr &item, TPlannerDeleteMode mode)
{
    bool canDelete = true;
    QPointer<TDayPlanner> self(this);
    // A handler can veto through canDelete.
    emit BeforeDeleteItem(item.get(), mode, canDelete);
    if (!self || !canDelete)
        return false;
    // Returns true also when a handler already removed the item.
    if (item->planner == this)   // a handler may have removed it already
        items.RemoveAt(item->index);
    return true;
}

void TDayPlanner::MoveDrag(const QPoint &pos)
{
    TPlannerItem *it = drag.item.get();
    // The item was removed elsewhere, so the drag ends.
    if (!it || it->planner != this) {
        drag = Drag();
        Redraw();
        return;
    }
    // Column from x, kept within the shown days, so dragging left of the grid stays in the first
    // column.
    const int c = std::clamp((pos.x() - GridLeft()) / ColumnWidth(), 0, modeSettings.positions - 1);
    const qint64 mouse = DayWall(c) + SecondsAt(pos.y());
    qint64 s = drag.origS, e = drag.origE;
    switch (drag.kind) {
    case DragKind::Move: {
        // The length is capped at a day, and the grabbed point stays under the pointer. If Unit is
        // 1800, a one-hour item grabbed 10 minutes in with the pointer at 23:40 snaps to 23:30. It
        // would end at 00:30, so it starts at 23:00.
        const qint64 dur = std::min(drag.origE - drag.origS, Day);
        s = Snap(mouse - drag.grabOffset);
        const qint64 day = FloorDay(s);
        if (s + dur > day + Day)
            s = day + Day - dur;
        e = s + dur;
        break;
    }
    case DragKind::ResizeTop: {
        // A top resize stays on the start's day: the end is cut at that midnight, and the start is
        // kept between midnight and one row before the end.
        const qint64 day = FloorDay(drag.origS);
        e = std::min(drag.origE, day + Day);
        s = std::clamp(Snap(mouse), day, std::max(day, e - Unit));
        break;
    }
    case DragKind::ResizeBottom: {
        // A bottom resize ends at least one row after the original start and at most at that day's
        // midnight.
        const qint64 day = FloorDay(drag.origS);
        e = std::min(std::max(Snap(mouse), drag.origS + Unit), day + Day);
        break;
    }
    default:
        return;
    }
    // Applied only on a change, so pointer moves within one row convert nothing.
    if (s != it->s0 || e != it->s1)
        ApplySpan(it, s, e);
}

void TDayPlanner::FinishDrag(const QPoint &pos)
{
    // The drag is cleared before any handler runs, so re-entered events see none.
    Drag d = std::move(drag);
    drag = Drag();
    QPointer<TDayPlanner> self(this);
    switch (d.kind) {
    case DragKind::Range:
        // In other modes the selected cells simply stay selected.
        if (interaction.MouseInsertMode == pmimDialogAfterSelection)
            RunInsert(selCol, selRow0, selRow1, true);
        break;
    case DragKind::Pending:
        // A click without movement on an item that was already active opens the editor in
        // single-click mode, unless Ctrl toggled it.
        if (d.item->planner == this && d.wasActive && interaction.MouseEditMode == pmemSingleClick &&
            !(QApplication::keyboardModifiers() & Qt::ControlModifier))
            RunUpdateDialog(d.item);
        break;
    case DragKind::Move:
    case DragKind::ResizeTop:
    case DragKind::ResizeBottom:
        // Signals only when the span changed; AfterItemChanged only when the planner survived
        // ItemChanged.
        if (d.item->planner == this && (d.item->s0 != d.origS || d.item->s1 != d.origE)) {
            emit ItemChanged(d.item.get());
            if (self)
                emit AfterItemChanged(d.item.get());
        }
        break;
    case DragKind::DeleteHandle:
        // Deletes only when the release is still on the handle, as with a button.
        if (d.item->planner == this && DeleteHandleRect(ItemRect(d.item.get())).contains(pos) &&
            RunDelete(d.item, pdmDeleteHandle) && self)
            emit AfterItemChanged(d.item.get());
        break;
    case DragKind::None:
        break;
    }
}

// ---------------------------------------------------------------- mouse

void TDayPlanner::mousePressEvent(QMouseEvent *e)
{
    Guarded([&] {
        setFocus(Qt::MouseFocusReason);
        // A pending keyboard change is finished before the mouse acts.
        FlushPendingRelease();
        const QPoint pos = e->position().toPoint();
        // A press during a drag, such as a second button, is ignored.
        if (drag.kind != DragKind::None)
            return;
        int c = -1;
        const Laid *hit = HitItem(pos, &c);
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        // Right button: activates the hit item or moves the cell cursor to the cell, then shows
        // the menu.
        if (e->button() == Qt::RightButton) {
            if (hit) {
                MakeActive(items.Shared(hit->item));
            } else if (ColumnAt(pos.x()) >= 0 && pos.y() >= HeaderHeight()) {
                ClearItemSelection();
                selCol = ColumnAt(pos.x());
                selRow0 = selRow1 = RowAt(pos.y());
                cellSelVisible = true;
            }
            ShowPopup(mapToGlobal(pos));
            return;
        }
        if (e->button() != Qt::LeftButton)
            return;
        if (hit) {
            ItemPtr item = items.Shared(hit->item);
            const QRect r = LaidRect(*hit, c);
            Drag d;
            d.item = item;
            d.pressPos = pos;
            d.origS = item->s0;
            d.origE = item->s1;
            d.wasActive = activeItem == item.get();
            // Seconds from the item's start to the pointer, across days, so a move keeps the grab
            // point.
            d.grabOffset = DayWall(c) + SecondsAt(pos.y()) - item->s0;
            // Resize grips work only in the column that shows the item's real start or end.
            const bool startsHere = hit->a + DayWall(c) == item->s0;
            const bool endsHere = hit->b + DayWall(c) == item->s1;
            // Order: the active item's delete handle, then top and bottom grips, which need the
            // item taller than 12 pixels, else a click that may become a move.
            if (d.wasActive && DeleteHandleRect(r).contains(pos))
                d.kind = DragKind::DeleteHandle;
            else if (startsHere && pos.y() < r.top() + EdgeGrip && r.height() > 3 * EdgeGrip)
                d.kind = DragKind::ResizeTop;
            else if (endsHere && pos.y() > r.bottom() - EdgeGrip && r.height() > 3 * EdgeGrip)
                d.kind = DragKind::ResizeBottom;
            else
                d.kind = DragKind::Pending;
            cellSelVisible = false;
            // Ctrl toggles; when it deselects, no drag starts and the active item falls back to
            // the last selected one.
            if (ctrl) {
                Select(item.get(), true);
                if (!item->selected) {
                    if (activeItem == item.get())
                        activeItem = selectedItems.isEmpty() ? nullptr : selectedItems.last();
                    return;
                }
            }
            // The selection handler removed the item or deleted the planner, so nothing more
            // happens.
            if (!MakeActive(item))
                return;
            drag = std::move(d);
            return;
        }
        const int col = ColumnAt(pos.x());
        if (col < 0 || pos.y() < HeaderHeight())
            return;
        // A press on an empty cell starts a range selection.
        ClearItemSelection();
        selCol = col;
        selRow0 = selRow1 = RowAt(pos.y());
        cellSelVisible = true;
        drag.kind = DragKind::Range;
        drag.pressPos = pos;
        Redraw();
    });
}

void TDayPlanner::mouseMoveEvent(QMouseEvent *e)
{
    Guarded([&] {
        const QPoint pos = e->position().toPoint();
        switch (drag.kind) {
        case DragKind::Range: {
            const int r = RowAt(pos.y());
            if (r != selRow1) {
                selRow1 = r;
                Redraw();
            }
            return;
        }
        case DragKind::Pending:
            // Becomes a move only after the platform's drag distance, so a click never nudges an
            // item.
            if ((pos - drag.pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                drag.kind = DragKind::Move;
                MoveDrag(pos);
            }
            return;
        case DragKind::Move:
        case DragKind::ResizeTop:
        case DragKind::ResizeBottom:
            MoveDrag(pos);
            return;
        default:
            break;
        }
        // Hover: show where an item can be resized.
        int c = -1;
        const Laid *hit = HitItem(pos, &c);
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (hit) {
            const QRect r = LaidRect(*hit, c);
            // Same edge test as a press, without checking for the item's real start or end.
            if ((pos.y() < r.top() + EdgeGrip || pos.y() > r.bottom() - EdgeGrip) && r.height() > 3 * EdgeGrip)
                shape = Qt::SizeVerCursor;
        }
        if (cursor().shape() != shape)
            setCursor(shape);
    });
}

void TDayPlanner::mouseReleaseEvent(QMouseEvent *e)
{
    Guarded([&] {
        if (drag.kind == DragKind::None)
            return;
        // Only the left button ends a drag.
        if (e->button() != Qt::LeftButton)
            return;
        const QPoint pos = e->position().toPoint();
        // Pending and delete-handle presses do not move the item.
        if (drag.kind == DragKind::Range)
            selRow1 = RowAt(pos.y());
        else if (drag.kind != DragKind::Pending && drag.kind != DragKind::DeleteHandle)
            MoveDrag(pos);
        FinishDrag(pos);
    });
}

void TDayPlanner::mouseDoubleClickEvent(QMouseEvent *e)
{
    // In double-click mode this opens the editor; otherwise the double click counts as one more
    // press.
    if (e->button() == Qt::LeftButton && interaction.MouseEditMode == pmemDoubleClick) {
        Guarded([&] {
            if (const Laid *hit = HitItem(e->position().toPoint(), nullptr)) {
                ItemPtr item = items.Shared(hit->item);
                // No drag follows the double click, so its release finishes nothing.
                drag = Drag();
                if (MakeActive(item))
                    RunUpdateDialog(item);
            }
        });
        return;
    }
    mousePressEvent(e);
}

void TDayPlanner::wheelEvent(QWheelEvent *e)
{
    // A usual wheel notch of 120 scrolls 3 rows; a drag in progress follows the content under the
    // pointer.
    const int steps = e->angleDelta().y() / 40;
    vbar->setValue(vbar->value() - steps * timeLine.unitSize);
    if (drag.kind == DragKind::Move || drag.kind == DragKind::ResizeTop || drag.kind == DragKind::ResizeBottom)
        MoveDrag(e->position().toPoint());
    e->accept();
}

void TDayPlanner::contextMenuEvent(QContextMenuEvent *e)
{
    // Mouse requests are served on the button press.
    if (e->reason() == QContextMenuEvent::Mouse) {
        e->accept();
        return;
    }
    // The keyboard menu opens over the active item, or over the cell cursor when the item is not
    // shown.
    QRect r = activeItem ? ItemRect(activeItem) : CellRect(selCol, selRow1);
    if (r.isEmpty())
        r = CellRect(selCol, selRow1);
    ShowPopup(mapToGlobal(r.center()));
    e->accept();
}

void TDayPlanner::SetCornerWidget(QWidget *w)
{
    if (corner)
        corner->removeEventFilter(this);
    corner = w;
    if (w) {
        // Reparented and pinned top-left, raised above the painted ruler and headers.
        if (w->parentWidget() != this)
            w->setParent(this);
        w->move(0, 0);
        // Its size now is the size asked for; FitCorner grows it to its minimum hint.
        cornerSize = w->size();
        w->installEventFilter(this);
        w->raise();
        FitCorner();
    }
    CornerChanged();
}

void TDayPlanner::FitCorner()
{
    cornerFitQueued = false;
    if (corner)
        corner->resize(cornerSize.expandedTo(corner->minimumSizeHint()));
}

void TDayPlanner::CornerChanged()
{
    // The corner's width moves the grid, so lanes, scroll bar and painting follow.
    layoutDirty = true;
    UpdateScrollRange();
    update();
}

bool TDayPlanner::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == corner) {
        switch (e->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Resize:
            CornerChanged();
            break;
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // Its parts take the new letters too; then it is measured.
            if (!cornerFitQueued) {
                // Several such events coalesce into one queued fit.
                cornerFitQueued = true;
                QMetaObject::invokeMethod(
                    this, [this] { FitCorner(); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TDayPlanner::EnsureItemVisible(const TPlannerItem *item)
{
    if (!item || item->planner != this || !item->spanValid)
        return;
    for (int c = 0; c < modeSettings.positions; ++c) {
        const qint64 d0 = DayWall(c);
        if (item->s1 <= d0 || item->s0 >= d0 + Day)
            continue;
        const int first = int((std::max(item->s0, d0) - d0) / Unit);
        // One second before the end, so an item ending on a row boundary does not count the next
        // row: 09:00–10:00 with Unit 1800 covers rows 18 and 19.
        const int last = std::max(first, int((std::min(item->s1, d0 + Day) - d0 - 1) / Unit));
        EnsureRowVisible(std::min(last, RowCount - 1));
        EnsureRowVisible(first);   // the start wins when the item is taller than the view
        return;
    }
}

QMenu *TDayPlanner::ItemPopup() const { return itemPopup; }
void TDayPlanner::SetItemPopup(QMenu *menu) { itemPopup = menu; }

void TDayPlanner::ShowPopup(const QPoint &globalPos)
{
    if (itemPopup)
        itemPopup->popup(globalPos);
}

// ---------------------------------------------------------------- keyboard

void TDayPlanner::MoveCell(int dcol, int drow, bool extend)
{
    // Starts from the active item's first cell when its start day is shown.
    if (!cellSelVisible && activeItem) {
        // Start from the active item's first cell when it is shown.
        for (int c = 0; c < modeSettings.positions; ++c)
            if (activeItem->s0 >= DayWall(c) && activeItem->s0 < DayWall(c) + Day) {
                selCol = c;
                selRow0 = selRow1 = int((activeItem->s0 - DayWall(c)) / Unit);
            }
    }
    cellSelVisible = true;
    // Kept in the grid; without extend the selection is a single cell.
    selCol = std::clamp(selCol + dcol, 0, modeSettings.positions - 1);
    selRow1 = std::clamp(selRow1 + drow, 0, RowCount - 1);
    if (!extend)
        selRow0 = selRow1;
    EnsureRowVisible(selRow1);
    Redraw();
    // Extending a range drops the item selection.
    if (extend) {
        ClearItemSelection();
        return;
    }
    // The cursor on an item selects it.
    EnsureLayout();
    // The first laid item overlapping the cursor cell, in layout order, becomes active.
    const qint64 cellS = DayWall(selCol) + selRow1 * Unit;
    TPlannerItem *found = nullptr;
    for (const Laid &l : columns[size_t(selCol)])
        if (DayWall(selCol) + l.a < cellS + Unit && DayWall(selCol) + l.b > cellS) {
            found = l.item;
            break;
        }
    if (!found) {
        ClearItemSelection();
        return;
    }
    // MakeActive emits AfterSelectItem here.
    ClearItemSelection();
    MakeActive(items.Shared(found));
}

void TDayPlanner::KeyMoveItem(int key, Qt::KeyboardModifiers mods)
{
    ItemPtr item = items.Shared(activeItem);
    if (!item)
        return;
    // Shift resizes, and only with Up or Down.
    const bool resize = mods & Qt::ShiftModifier;
    if (resize && key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    const qint64 day = FloorDay(item->s0);
    // A move keeps at most one day's length.
    const qint64 dur = std::min(item->s1 - item->s0, Day);
    qint64 s = item->s0, e = item->s1;
    // A step up into a clock change's gap would be moved forward past it again: the item
    // goes on up over the gap.
    for (int step = 0; step < 8; ++step) {
        const qint64 lastS = s, lastE = e;
        if (resize) {
            if (key == Qt::Key_Up)
                e = std::max(e - Unit, s + Unit);
            else
                e = std::min(e + Unit, day + Day);
            // Keeps at least one row after the start, unless midnight is nearer.
            e = std::max(e, std::min(s + Unit, day + Day));
        } else {
            // Up and Down step one row within the day; Left and Right shift whole days.
            if (key == Qt::Key_Up)
                s = std::max(s - Unit, day);
            else if (key == Qt::Key_Down)
                s = std::min(s + Unit, day + Day - dur);
            else if (key == Qt::Key_Left)
                s -= Day;
            else if (key == Qt::Key_Right)
                s += Day;
            e = s + dur;
            // A span that would run past midnight is pulled back to end there.
            if (e > FloorDay(s) + Day) {
                s = FloorDay(s) + Day - dur;
                e = s + dur;
            }
        }
        if (key != Qt::Key_Up || (s == lastS && e == lastE))
            break;
        const wallclock::Span landed = FromWall(s, e);
        // Up to eight tries: the loop stops once the converted landing point really moved up.
        if (resize ? Wall(landed.end) < item->s1 : Wall(landed.start) < item->s0)
            break;
    }
    if (s == item->s0 && e == item->s1)
        return;
    ApplySpan(item.get(), s, e);
    EnsureItemVisible(item.get());
    // AfterItemChanged waits for the key's release, focus loss or the next press, so a held key
    // sends many ItemChanged but one AfterItemChanged.
    pendingRelease = item;
    pendingKey = key;
    emit ItemChanged(item.get());
}

void TDayPlanner::keyPressEvent(QKeyEvent *e)
{
    // Keys not handled here go to the base class, outside Guarded.
    bool handled = true;
    Guarded([&] {
        const auto mods = e->modifiers();
        const bool shift = mods & Qt::ShiftModifier;
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (mods & Qt::ControlModifier) {
                KeyMoveItem(e->key(), mods);
                return;
            }
            if (e->key() == Qt::Key_Up)
                MoveCell(0, -1, shift);
            else if (e->key() == Qt::Key_Down)
                MoveCell(0, 1, shift);
            else
                MoveCell(e->key() == Qt::Key_Left ? -1 : 1, 0, shift);
            return;
        case Qt::Key_Insert:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Holding the key repeats no inserts or deletes.
            if (e->isAutoRepeat())
                return;
            // The dialog appears only in selection-dialog mode.
            RunInsert(selCol, selRow0, selRow1, interaction.KeyboardInsertMode == pkimSelectionDialog);
            return;
        case Qt::Key_Delete:
            if (e->isAutoRepeat())
                return;
            if (ItemPtr item = items.Shared(activeItem)) {
                if (RunDelete(item, pdmDeleteKey)) {
                    pendingRelease = item;
                    pendingKey = Qt::Key_Delete;
                }
            }
            return;
        case Qt::Key_Escape:
            // Escape puts a moved or resized item back where the drag began.
            if (drag.item && drag.item->planner == this &&
                (drag.kind == DragKind::Move || drag.kind == DragKind::ResizeTop || drag.kind == DragKind::ResizeBottom))
                ApplySpan(drag.item.get(), drag.origS, drag.origE);
            drag = Drag();
            Redraw();
            return;
        default:
            handled = false;
        }
    });
    if (!handled)
        QWidget::keyPressEvent(e);
}

void TDayPlanner::keyReleaseEvent(QKeyEvent *e)
{
    // Only the real release of the key that made the change, not auto-repeat releases.
    if (!e->isAutoRepeat() && pendingRelease && e->key() == pendingKey)
        Guarded([&] { FlushPendingRelease(); });
    QWidget::keyReleaseEvent(e);
}

void TDayPlanner::FlushPendingRelease()
{
    if (!pendingRelease)
        return;
    // Taken before emitting, so a re-entered flush does nothing.
    ItemPtr item = std::move(pendingRelease);
    pendingRelease.reset();
    pendingKey = 0;
    emit AfterItemChanged(item.get());
}

void TDayPlanner::focusOutEvent(QFocusEvent *e)
{
    Guarded([&] { FlushPendingRelease(); });
    QWidget::focusOutEvent(e);
}

void TDayPlanner::resizeEvent(QResizeEvent *e)
{
    UpdateScrollRange();
    QWidget::resizeEvent(e);
}

void TDayPlanner::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::FontChange) {
        UpdateMetrics();
        UpdateScrollRange();
    }
    // The enabled state changes the colours, so the widget repaints.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(e);
}

// ---------------------------------------------------------------- painting

void TDayPlanner::DrawItem(QPainter &p, const QRect &r, const TPlannerItem *it, bool startsHere, bool endsHere) const
{
    const bool disabled = !isEnabled();
    const bool active = it == activeItem;
    const bool selected = it->selected;
    const int lineH = headerH - 12;
    // The title strip is one line plus 4 pixels high, or the whole item when shorter.
    const int titleH = std::min(r.height(), lineH + 4);
    const QRect titleR(r.left(), r.top(), r.width(), titleH);
    const QRect bodyR(r.left(), r.top() + titleH, r.width(), r.height() - titleH);

    p.setOpacity(disabled ? 0.5 : 1.0);
    p.fillRect(titleR, it->titleColor);
    if (bodyR.height() > 0)
        p.fillRect(bodyR, it->color);
    p.setOpacity(1.0);
    p.setPen(it->titleColor.darker(140));
    p.drawRect(r.adjusted(0, 0, -1, -1));

    if (r.width() > 14) {
        const QColor titleFont = disabled ? appearance.DisabledTitleFont : it->titleFontColor;
        const QColor bodyFont = disabled ? appearance.DisabledFont : it->fontColor;
        p.setFont(boldFont);
        p.setPen(titleFont);
        // The title leaves room for the delete handle on the active item.
        const int handle = active ? DeleteHandleRect(r).width() + 2 : 0;
        const QRect tr = titleR.adjusted(3, 0, -3 - handle, 0);
        // A piece of an item that began on an earlier day gets an ellipsis before its title.
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
                   boldMetrics.elidedText(startsHere ? it->title : "… " + it->title, Qt::ElideRight, tr.width()));
        p.setFont(font());
        // Body text only when a full line fits.
        if (bodyR.height() >= lineH && !it->text.isEmpty()) {
            p.setPen(bodyFont);
            p.drawText(bodyR.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, it->text);
        }
    }

    if (!(active || selected || disabled))
        return;
    // State frame: outer line in the state's fill colours, inner line in its font colours,
    // so the item's own colours stay visible.
    const QColor tFill = disabled ? appearance.DisabledTitleFill
        : active                  ? appearance.ActiveTitleFill
                                  : appearance.SelectedTitleFill;
    const QColor tFont = disabled ? appearance.DisabledTitleFont
        : active                  ? appearance.ActiveTitleFont
                                  : appearance.SelectedTitleFont;
    const QColor bFill = disabled ? appearance.DisabledFill : active ? appearance.ActiveFill : appearance.SelectedFill;
    const QColor bFont = disabled ? appearance.DisabledFont : active ? appearance.ActiveFont : appearance.SelectedFont;
    // Frame width: 3 active, 2 selected, 1 disabled.
    const int w = disabled ? 1 : active ? 3 : 2;
    // Sides always, top and bottom only where asked, so title and body join into one frame.
    auto frame = [&](const QRect &part, const QColor &outer, const QColor &inner, bool top, bool bottom) {
        if (part.height() <= 0)
            return;
        p.fillRect(QRect(part.left(), part.top(), w, part.height()), outer);
        p.fillRect(QRect(part.right() - w + 1, part.top(), w, part.height()), outer);
        if (top)
            p.fillRect(QRect(part.left(), part.top(), part.width(), w), outer);
        if (bottom)
            p.fillRect(QRect(part.left(), part.bottom() - w + 1, part.width(), w), outer);
        if (disabled)
            return;
        p.setPen(inner);
        const QRect in = part.adjusted(w, top ? w : 0, -w, bottom ? -w : 0);
        p.drawLine(in.topLeft(), in.bottomLeft());
        p.drawLine(in.topRight(), in.bottomRight());
        if (top)
            p.drawLine(in.topLeft(), in.topRight());
        if (bottom)
            p.drawLine(in.bottomLeft(), in.bottomRight());
    };
    // The title strip closes the frame at its bottom only when there is no body.
    frame(titleR, tFill, tFont, true, bodyR.height() <= 0);
    frame(bodyR, bFill, bFont, false, true);
    if (active && !disabled) {
        // Resize grips and the delete handle.
        const int gw = std::min(24, r.width() / 3);
        // Grips only at the ends this column really shows.
        if (startsHere)
            p.fillRect(QRect(r.center().x() - gw / 2, r.top(), gw, w + 2), tFill);
        if (endsHere && bodyR.height() > 0)
            p.fillRect(QRect(r.center().x() - gw / 2, r.bottom() - w - 1, gw, w + 2), bFill);
        const QRect h = DeleteHandleRect(r);
        // The cross is drawn only when the handle is at least 8 pixels.
        if (h.width() >= 8) {
            p.setPen(QPen(tFont, 1.5));
            p.setRenderHint(QPainter::Antialiasing, true);
            p.drawLine(h.adjusted(3, 3, -3, -3).topLeft(), h.adjusted(3, 3, -3, -3).bottomRight());
            p.drawLine(h.adjusted(3, 3, -3, -3).topRight(), h.adjusted(3, 3, -3, -3).bottomLeft());
            p.setRenderHint(QPainter::Antialiasing, false);
        }
    }
}

void TDayPlanner::paintEvent(QPaintEvent *ev)
{
    QPainter p(this);
    const QRect clip = ev->rect();
    const int hh = HeaderHeight(), rw = RulerWidth(), cw = ColumnWidth(), gl = GridLeft();
    const int unit = timeLine.unitSize;
    const int n = modeSettings.positions;
    const int scroll = vbar->value();
    // Shades between the style's ground and text colours, light or dark alike.
    const QColor ground = palette().color(QPalette::Base), ink = palette().color(QPalette::Text);
    auto shade = [&](double t) {
        return QColor::fromRgbF(float(ground.redF() + (ink.redF() - ground.redF()) * t),
                                float(ground.greenF() + (ink.greenF() - ground.greenF()) * t),
                                float(ground.blueF() + (ink.blueF() - ground.blueF()) * t));
    };
    // Fractions of the way from ground to text colour.
    const QColor headerBg = shade(0.08), lineHour = shade(0.24), lineHalf = shade(0.11);
    const QColor activeBg = ground, idleBg = shade(0.05), rulerInk = shade(0.8);
    const QDate today = QDate::currentDate();

    p.fillRect(clip, ground);
    if (const int corner = CornerWidth())
        p.fillRect(QRect(0, 0, corner, height()), headerBg);

    // Grid rows: only those in the exposed area.
    const int firstRow = std::clamp((std::max(clip.top(), hh) - hh + scroll) / unit, 0, RowCount - 1);
    const int lastRow = std::clamp((clip.bottom() - hh + scroll) / unit, 0, RowCount - 1);
    p.save();
    // Keeps cells and items out of the header and ruler.
    p.setClipRect(QRect(gl, hh, cw * n, height() - hh));
    for (int c = 0; c < n; ++c) {
        const int x = ColumnX(c);
        for (int r = firstRow; r <= lastRow; ++r) {
            const QRect cell = CellRect(c, r);
            const bool act = r >= timeLine.activeStart && r < timeLine.activeEnd;
            p.fillRect(cell, act ? activeBg : idleBg);
            // With two rows per hour, odd rows end on the full hour, so their lower line is the
            // stronger one.
            p.setPen(r % 2 ? lineHour : lineHalf);
            p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        }
        if (cellSelVisible && c == selCol) {
            // Covers the selected rows in either order; the cursor cell is framed only with focus.
            const QRect sel = CellRect(c, std::min(selRow0, selRow1)).united(CellRect(c, std::max(selRow0, selRow1)));
            QColor hl = palette().highlight().color();
            hl.setAlpha(90);
            p.fillRect(sel.adjusted(0, 0, 0, -1), hl);
            if (hasFocus()) {
                p.setPen(palette().highlight().color());
                p.drawRect(CellRect(c, selRow1).adjusted(0, 0, -1, -1));
            }
        }
        p.setPen(lineHour);
        p.drawLine(x + cw - 1, hh, x + cw - 1, height());
    }

    // Items of the exposed rows; selected ones on top.
    EnsureLayout();
    // DrawItem reads these bold metrics, refreshed on each paint.
    boldFont = font();
    boldFont.setBold(true);
    boldMetrics = QFontMetrics(boldFont);
    const int y0 = std::max(clip.top(), hh), y1 = clip.bottom();
    // Unselected items first, selected over them, matching HitItem's order.
    for (int pass = 0; pass < 2; ++pass) {
        for (int c = 0; c < n && c < int(columns.size()); ++c) {
            const qint64 d0 = DayWall(c);
            for (const Laid &l : columns[size_t(c)]) {
                if (l.item->selected != (pass == 1))
                    continue;
                const QRect r = LaidRect(l, c);
                if (r.bottom() < y0 || r.top() > y1 || !r.intersects(clip))
                    continue;
                // Whether this day's piece holds the item's real start and end.
                DrawItem(p, r, l.item, d0 + l.a == l.item->s0, d0 + l.b == l.item->s1);
            }
        }
    }
    p.restore();

    // Time ruler, right of the corner widget.
    p.save();
    // The ruler sits right of the corner widget.
    p.translate(gl - rw, 0);
    p.setClipRect(QRect(0, hh, rw, height() - hh));
    p.fillRect(QRect(0, hh, rw, height() - hh), headerBg);
    const QFontMetrics fm = fontMetrics();
    QFont small = font();
    // 80 per cent of the font, at least 6 points.
    small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.8));
    for (int r = firstRow; r <= lastRow; ++r) {
        const int y = hh + r * unit - scroll;
        // Even rows start an hour and get its label; odd ones a shorter tick and "30".
        const bool hour = r % 2 == 0;
        p.setPen(lineHour);
        p.drawLine(hour ? 0 : rw - 8, y + unit - 1, rw - 1, y + unit - 1);
        p.setPen(rulerInk);
        if (hour) {
            p.setFont(font());
            p.drawText(QRect(0, y + 1, rw - 6, fm.height()), Qt::AlignRight | Qt::AlignTop, QTime(r / 2, 0).toString("HH:mm"));
        } else {
            p.setFont(small);
            p.drawText(QRect(0, y + 1, rw - 6, fm.height()), Qt::AlignRight | Qt::AlignTop, "30");
        }
    }
    p.setFont(font());
    p.setPen(lineHour);
    p.drawLine(rw - 1, hh, rw - 1, height());
    p.restore();

    // Day headers.
    p.fillRect(QRect(0, 0, width(), hh), headerBg);
    const QLocale loc;
    for (int c = 0; c < n; ++c) {
        const QRect h(ColumnX(c), 0, cw, hh);
        const QDate d = ColumnDate(c);
        if (d == today)
            p.fillRect(h, palette().color(QPalette::Highlight));
        p.setPen(lineHour);
        p.drawLine(h.right(), 0, h.right(), hh);
        p.drawLine(h.left(), hh - 1, h.right(), hh - 1);
        QString text = loc.toString(d, "dddd d MMMM yyyy");
        // The long form falls back to the short one, then is elided.
        if (fm.horizontalAdvance(text) > cw - 8)
            text = loc.toString(d, "ddd d MMM yyyy");
        p.setPen(d == today ? palette().color(QPalette::HighlightedText) : ink);
        p.drawText(h.adjusted(4, 0, -4, 0), Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, cw - 8));
    }
    p.setPen(lineHour);
    p.drawLine(gl - rw, hh - 1, gl, hh - 1);
}
