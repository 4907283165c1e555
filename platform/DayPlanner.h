#pragma once
// Day planner widget: day columns side by side, half-hour rows, a time ruler at the
// left and a day header per column. Items are inserted by selecting a time range,
// moved and resized with the mouse or the keyboard, edited in a dialog and deleted.
//
// Item lifetime: the item list holds its items by shared ownership. While the planner
// raises an event or runs a dialog it holds its own reference to the item concerned,
// so a handler may clear and reload the planner (Items().Clear(), Add(), ...) from
// inside any event: the item passed to the handler stays valid until the handler
// returns, and the planner never uses it as one of its items again once it is gone
// (Planner() is then nullptr, Index() is -1).

#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class TDayPlanner;

enum TPlannerMouseInsertMode { pmimSelection, pmimDialogAfterSelection };
// pkimSelection: Insert/Enter adds an item on the selected range at once (default title
// and text); pkimSelectionDialog: they open the insert dialog first.
enum TPlannerKeyboardInsertMode { pkimSelection, pkimSelectionDialog };
enum TPlannerMouseEditMode { pmemSingleClick, pmemDoubleClick };
enum TPlannerUpdateMode { pumNone, pumDialog };
enum TPlannerDeleteMode { pdmDeleteKey, pdmDeleteHandle };

class TPlannerItem {
public:
    QString Title() const { return title; }
    void SetTitle(const QString &v);
    QString Text() const { return text; }
    void SetText(const QString &v);
    QDateTime StartTime() const { return start; }
    void SetStartTime(const QDateTime &v);
    // Always after StartTime: an end that is not after the start is taken as the same
    // time of day on the following day (an end of 00:00 on the start's day is 24:00).
    QDateTime EndTime() const;
    void SetEndTime(const QDateTime &v);
    qint64 Tag() const { return tag; }   // record ID; 0 stands for no record
    void SetTag(qint64 v) { tag = v; }
    QString CloudEventId() const { return cloudEventId; }
    void SetCloudEventId(const QString &v) { cloudEventId = v; }
    QColor TitleColor() const { return titleColor; }
    void SetTitleColor(const QColor &v);
    QColor TitleFontColor() const { return titleFontColor; }
    void SetTitleFontColor(const QColor &v);
    QColor Color() const { return color; }
    void SetColor(const QColor &v);
    QColor FontColor() const { return fontColor; }
    void SetFontColor(const QColor &v);

    int Index() const { return index; }                // position in Items(); -1 once removed
    TDayPlanner *Planner() const { return planner; }   // nullptr once removed

private:
    friend class TDayPlanner;
    friend class TPlannerItems;
    void Changed(bool times);
    void UpdateSpan();

    TDayPlanner *planner = nullptr;
    int index = -1;
    bool selected = false;
    QString title, text, cloudEventId;
    QDateTime start, end;
    qint64 tag = 0;
    QColor titleColor, titleFontColor, color, fontColor;
    // Effective span as wall-clock seconds (Julian day * 86400 + second of the day).
    bool spanValid = false;
    qint64 s0 = 0, s1 = 0;
    int endShiftDays = 0;
};

class TPlannerItems {
public:
    void Clear();          // removes and frees every item
    TPlannerItem *Add();   // new last item, with the default item's colours
    int Count() const { return int(list.size()); }
    TPlannerItem *Item(int index) const;   // nullptr when out of range
    TPlannerItem *operator[](int index) const { return Item(index); }

private:
    friend class TDayPlanner;
    explicit TPlannerItems(TDayPlanner *owner) : planner(owner) {}
    std::shared_ptr<TPlannerItem> AddShared();
    std::shared_ptr<TPlannerItem> Shared(const TPlannerItem *item) const;
    void RemoveAt(int index);

    TDayPlanner *planner;
    std::vector<std::shared_ptr<TPlannerItem>> list;
    QDateTime defaultStart, defaultEnd;
    qint64 defaultStamp = 0;
};

// Colours of items in the active (the item with the focus), selected and disabled
// (planner disabled) states. An item keeps its own fills; the state colours draw its frame
// (fills: outer frame of the title and body; fonts: the inner line and the handles).
struct TPlannerItemsAppearance {
    QColor ActiveTitleFill, ActiveTitleFont, ActiveFill, ActiveFont;
    QColor SelectedTitleFill, SelectedTitleFont, SelectedFill, SelectedFont;
    QColor DisabledTitleFill, DisabledTitleFont, DisabledFill, DisabledFont;
};

// Title and text the insert dialog offers, and the colours a new item starts with.
struct TPlannerDefaultItem {
    QString Title;
    QString Text;
    QColor TitleColor, TitleFontColor, Color, FontColor;
};

// What the insert and update dialogs show and return.
struct TPlannerDialogData {
    QDateTime StartTime, EndTime;
    QString Title, Text;
};

// The planner's own insert and update dialog.
class TPlannerItemDialog : public QDialog {
    Q_OBJECT
public:
    TPlannerItemDialog(QWidget *parent, const QString &caption, const TPlannerDialogData &data);
    TPlannerDialogData Data() const;

private:
    TPlannerDialogData data;
    QLineEdit *titleEdit;
    QPlainTextEdit *textEdit;
};

class TDayPlanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int UnitMinutes = 30;
    static constexpr int RowCount = 48;   // rows 0..47, 00:00 to 24:00

    class TModeSettings {
    public:
        QDateTime StartTime() const { return startTime; }   // its date is the first day shown
        void SetStartTime(const QDateTime &v);
        int Positions() const { return positions; }   // day columns shown
        void SetPositions(int v);

    private:
        friend class TDayPlanner;
        explicit TModeSettings(TDayPlanner *p) : planner(p) {}
        TDayPlanner *planner;
        QDateTime startTime;
        int positions = 3;
    };

    class TTimeLine {
    public:
        QDateTime ViewStart() const { return viewStart; }
        // Scrolls so that the row of the given time is at the top.
        void SetViewStart(const QDateTime &v);
        int DisplayUnitSize() const { return unitSize; }   // height of one row
        void SetDisplayUnitSize(int v);
        int ActiveStart() const { return activeStart; }   // rows [ActiveStart, ActiveEnd) are active hours
        void SetActiveStart(int row);
        int ActiveEnd() const { return activeEnd; }
        void SetActiveEnd(int row);

    private:
        friend class TDayPlanner;
        explicit TTimeLine(TDayPlanner *p) : planner(p) {}
        TDayPlanner *planner;
        QDateTime viewStart;
        int unitSize = 25;
        int activeStart = 17, activeEnd = 34;
    };

    struct TInteraction {
        TPlannerMouseInsertMode MouseInsertMode = pmimDialogAfterSelection;
        TPlannerKeyboardInsertMode KeyboardInsertMode = pkimSelectionDialog;
        TPlannerMouseEditMode MouseEditMode = pmemSingleClick;
        TPlannerUpdateMode UpdateMode = pumDialog;
    };

    explicit TDayPlanner(QWidget *parent = nullptr);
    ~TDayPlanner() override;

    TPlannerItems &Items()
    {
        RunPendingFill();
        return items;
    }
    const TPlannerItems &Items() const
    {
        RunPendingFill();
        return items;
    }
    // The items are made by fill when they are first read (Items(), ViewRow()) or the planner
    // is first shown, not before; an empty fill drops one still waiting.
    void FillWhenRead(std::function<void()> fill) { pendingFill = std::move(fill); }
    bool FillPending() const { return bool(pendingFill); }
    void BeginUpdate();
    void EndUpdate();   // redraws once when the last update ends

    TModeSettings &ModeSettings() { return modeSettings; }
    TTimeLine &TimeLine() { return timeLine; }
    TInteraction &Interaction() { return interaction; }
    TPlannerDefaultItem &DefaultItem() { return defaultItem; }
    const TPlannerItemsAppearance &ItemsAppearance() const { return appearance; }
    void SetItemsAppearance(const TPlannerItemsAppearance &a);

    int ViewRow() const;        // row at the top of the view
    void SetViewRow(int row);   // scrolls that row (at most the last) to the top

    TPlannerItem *ActiveItem() const { return activeItem; }
    QList<TPlannerItem *> SelectedItems() const { return selectedItems; }

    QMenu *ItemPopup() const;
    void SetItemPopup(QMenu *menu);

    // A widget kept at the planner's top-left corner (a child of the planner). While it is
    // not hidden, the time ruler and the days start to its right, so it covers none of them.
    // It keeps the size it has here, larger where a style's letters need more to show it whole.
    void SetCornerWidget(QWidget *w);
    QWidget *CornerWidget() const { return corner; }

    // Scrolls as little as needed to show the item's rows in the first day shown that holds it.
    void EnsureItemVisible(const TPlannerItem *item);

    // Dialog hooks; when empty the planner shows its own TPlannerItemDialog.
    // Return true when the user confirmed; the data holds the title and text entered.
    std::function<bool(TPlannerDialogData &)> InsertDialog;
    std::function<bool(TPlannerItem *, TPlannerDialogData &)> UpdateDialog;

    // Geometry in widget coordinates (also outside the visible area when scrolled).
    QDate ColumnDate(int column) const;
    QRect CellRect(int column, int row) const;
    // The item's rectangle in the given column, or in the first column that shows it;
    // empty when the item is not shown.
    QRect ItemRect(const TPlannerItem *item, int column = -1) const;

    QSize sizeHint() const override { return QSize(720, 600); }

signals:
    // Slots must not throw. APosition is the day column of the new item.
    void AfterInsertItem(const QDateTime &AStartTime, const QDateTime &AEndTime, int APosition, TPlannerItem *AItem);
    void ItemChanged(TPlannerItem *AItem);
    void AfterItemChanged(TPlannerItem *AItem);
    void AfterSelectItem(TPlannerItem *AItem);
    // Direct connections only: ACanDelete comes in true; false keeps the item.
    void BeforeDeleteItem(TPlannerItem *AItem, TPlannerDeleteMode AMode, bool &ACanDelete);

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend class TPlannerItem;
    friend class TPlannerItems;
    using ItemPtr = std::shared_ptr<TPlannerItem>;

    struct Laid {
        TPlannerItem *item;
        int a, b;   // seconds of the day shown in this column, 0..86400
        int lane, lanes;
    };
    enum class DragKind { None, Pending, Move, ResizeTop, ResizeBottom, Range, DeleteHandle };
    struct Drag {
        DragKind kind = DragKind::None;
        ItemPtr item;
        QPoint pressPos;
        qint64 origS = 0, origE = 0, grabOffset = 0;
        bool wasActive = false;
    };

    // Item notifications.
    void ItemUpdated(TPlannerItem *item, bool times);
    void ItemsCleared();
    void ItemRemoved(TPlannerItem *item);

    // Geometry.
    void UpdateMetrics();
    int HeaderHeight() const;
    int RulerWidth() const;
    int CornerWidth() const;   // 0 without a corner widget shown
    int GridLeft() const;      // x of the first day: right of the corner widget and the ruler
    void CornerChanged();
    int ColumnWidth() const;
    int ColumnX(int column) const;
    int ColumnAt(int x) const;    // -1 outside the columns
    int RowAt(int y) const;       // clamped to 0..47
    int SecondsAt(int y) const;   // clamped to 0..86400
    qint64 DayWall(int column) const;
    int ContentHeight() const;
    void UpdateScrollRange();
    void EnsureLayout() const;
    QRect LaidRect(const Laid &l, int column) const;
    const Laid *HitItem(const QPoint &pos, int *column) const;

    // Operations.
    void Select(TPlannerItem *item, bool toggle);
    void ClearItemSelection();
    bool MakeActive(const ItemPtr &item);   // raises AfterSelectItem; false when the item went away
    void RunInsert(int column, int row0, int row1, bool withDialog);
    void RunUpdateDialog(const ItemPtr &item);
    bool RunDelete(const ItemPtr &item, TPlannerDeleteMode mode);
    void ApplySpan(TPlannerItem *item, qint64 s, qint64 e);
    void MoveDrag(const QPoint &pos);
    void FinishDrag(const QPoint &pos);
    void KeyMoveItem(int key, Qt::KeyboardModifiers mods);
    void MoveCell(int dcol, int drow, bool extend);
    void EnsureRowVisible(int row);
    void ShowPopup(const QPoint &globalPos);
    void FlushPendingRelease();
    void Redraw();
    QRect DeleteHandleRect(const QRect &itemRect) const;
    void DrawItem(QPainter &p, const QRect &r, const TPlannerItem *item, bool startsHere, bool endsHere) const;

    void RunPendingFill() const;

    TPlannerItems items;
    mutable std::function<void()> pendingFill;
    TModeSettings modeSettings;
    TTimeLine timeLine;
    TInteraction interaction;
    TPlannerDefaultItem defaultItem;
    TPlannerItemsAppearance appearance;
    QPointer<QMenu> itemPopup;
    QPointer<QWidget> corner;
    QSize cornerSize;   // the corner widget's own size
    bool cornerFitQueued = false;
    void FitCorner();
    QScrollBar *vbar;

    int updateDepth = 0;
    TPlannerItem *activeItem = nullptr;
    QList<TPlannerItem *> selectedItems;

    // Cell selection: one column, rows selRow0..selRow1 (any order); selRow1 is the cursor.
    int selCol = 0, selRow0 = 17, selRow1 = 17;
    bool cellSelVisible = false;

    Drag drag;
    ItemPtr pendingRelease;   // item of a key change awaiting the key's release
    int pendingKey = 0;

    int headerH = 0, rulerW = 0, deleteHandle = 14;
    QFont boldFont;
    QFontMetrics boldMetrics{QFont()};
    mutable bool layoutDirty = true;
    mutable std::vector<std::vector<Laid>> columns;
};
