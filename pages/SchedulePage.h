#pragma once
// "Schedule" page: the day planner with the month calendar in its top-left corner, left of
// the days. Each planner item stands for one schedule record (its ID in the item's Tag; Tag 0
// stands for no record). The planner's events turn into changes of Schedules.cds.

#include "platform/DayPlanner.h"
#include "pages/RecordPage.h"
#include "store/ClientTable.h"

#include <QDate>
#include <QDateTime>
#include <QWidget>
#include <memory>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class TMonthCalendar;
class TWorkspace;

class TSchedulePage : public QWidget, public TRecordPage {
    Q_OBJECT
public:
    TSchedulePage(TWorkspace &workspace, QWidget *parent = nullptr);
    ~TSchedulePage() override;

    TDayPlanner *Planner1 = nullptr;
    // The month calendar in the planner's corner, made on first use (the page shown, or code
    // asking for it); until then the page keeps its date and whether it is shown.
    TMonthCalendar *Calendar1();
    TMonthCalendar *MadeCalendar1() const { return calendar; }
    void SetCalendarDate(const QDate &date);   // raises no DaySelected
    void SetCalendarVisible(bool visible);
    // The calendar's date, and the day the user picked last (the date while none was picked).
    QDate CalendarDate() const;
    QDate CalendarDay() const;

    // The planner's item menu (also the toolbar's "Menu" on this page).
    QMenu *PopupMenu3 = nullptr;
    QAction *MenuItem2 = nullptr;    // "Copy Selected Text"
    QAction *MenuItem3 = nullptr;    // "Cut Selected Text "
    QAction *MenuItem4 = nullptr;    // "Paste Text "
    QAction *MenuItem5 = nullptr;    // divider drawn as text
    QAction *MenuItem6 = nullptr;    // "Set Title Background Color"
    QAction *MenuItem7 = nullptr;    // "Set Title Font Color"
    QAction *MenuItem8 = nullptr;    // "Set Background Color"
    QAction *MenuItem9 = nullptr;    // "Set Font Color"
    QAction *MenuItem10 = nullptr;   // "Set Grid Background Color"
    QAction *MenuItem11 = nullptr;   // divider drawn as text

    // Controls of the main window that the page writes (set by the main window).
    QLabel *Label11 = nullptr;     // toolbar text of the selected item
    QLineEdit *Edit41 = nullptr;   // hidden grid background colour field

    // Schedule record rule and the page's "Save".
    void ClientDataSet2NewRecord();
    // The toolbar's record commands on this page.
    TClientTable &Table() const override;
    void AddRecord() override;
    void EditRecord() override;
    void FocusFirstField() override;
    void TSaveBtnClick() override;
    TPrintTopic PrintTopic() const override { return TPrintTopic::Schedules; }
    int HelpTopic() const override { return 3; }
    bool HasRecordButtons() const override { return false; }
    QMenu *CommandMenu() const override { return PopupMenu3; }
    void PageChanged(bool shown) override;
    // Asks about the planner's selected item and deletes its record.
    void DeleteRecord(const std::function<bool(const QString &question)> &ask) override { DeleteSelected(ask); }
    void ClearEventTimes();
    // Rebuilds the planner's items from the schedule table. Called while one of the
    // planner's events is being handled, it runs once that event has finished.
    void LoadScheduleToPlanner();
    // The same load, run when the planner's items are first read or the planner first shown
    // (a start on another page reads none); the table's cursor stays where it is.
    void LoadWhenShown();
    // Rebuilds the planner's items through fill instead (the cloud view), at the same moment
    // a schedule load would run; the planner shows it until the next load of either kind.
    // keepView: the view stays at the time it shows (after a change the user made).
    void LoadCloudView(std::function<void(TDayPlanner &)> fill, bool keepView = false);
    // The toolbar's "Delete" on this page: asks through ask (true for "Yes") and deletes
    // the record of the planner's selected item, the one the question names.
    void DeleteSelected(const std::function<bool(const QString &question)> &ask);
    // The item the toolbar's commands act on: the active item, else the last selected one.
    TPlannerItem *SelectedItem() const;
    // Runs a rebuild that is waiting for the end of a planner event now.
    void FlushPendingRebuild();
    // The planner shows the days from the month calendar's date, scrolled to the first
    // event of those days (the active hours when they hold none).
    void ShowCalendarDays();

    // Handlers.
    void Calendar1DaySelect(const QDate &ADate);
    void Planner1AfterInsertItem(const QDateTime &AStartTime, const QDateTime &AEndTime, int APosition, TPlannerItem *AItem);
    void Planner1ItemChanged(TPlannerItem *AItem);
    void Planner1AfterItemChanged(TPlannerItem *AItem);
    void Planner1AfterSelectItem(TPlannerItem *AItem);
    void Planner1BeforeDeleteItem(TPlannerItem *AItem, TPlannerDeleteMode AMode, bool &ACanDelete);
    void MenuItem6Click();
    void MenuItem7Click();
    void MenuItem8Click();
    void MenuItem9Click();
    void MenuItem10Click();

protected:
    void showEvent(QShowEvent *e) override;

signals:
    // Where the planner's handlers branch in cloud mode (USEGOGSCHD_FLG); with nothing connected
    // the handler stops at its branch. An item that stands for a schedule record (shown in cloud
    // mode after an import, a restore or a LAN merge) keeps acting on its record; these tell of
    // the others. Connected directly: canDelete is read when the signal returns.
    void CloudItemInserted(const QDateTime &AStartTime, const QDateTime &AEndTime, TPlannerItem *AItem);
    void CloudItemChanged(TPlannerItem *AItem);
    void CloudItemDeleting(TPlannerItem *AItem, bool &ACanDelete);
    // The toolbar's "Delete" after the user's "Yes", on the selected item's cloud event (empty
    // when none was selected).
    void CloudDeleteAsked(const QString &CloudEventId);

private:
    std::unique_ptr<TRecordRules> rules;   // the page's record rules on its table
    enum class ItemColour { Title, TitleFont, Fill, Font };
    class EventScope;

    // moveCursor: the load leaves the table on its last record, as a load by the page does.
    void LoadNow(bool moveCursor = true);
    template <class F> void StoreChange(F &&change);
    void ShowInLabel(TPlannerItem *item);   // Label11 shows the item; it follows it from then on
    bool ShownInLabel(const TPlannerItem *item) const;
    void RefreshLabel();   // after a rebuild: the item's new text, or none
    void ClearLabel();
    void QueueRebuild();
    void RunQueuedRebuild();
    bool LocateRecord(qint64 id);
    void DeleteScheduleRecord();
    // Date, times, title, text, colours and LastUpdated of the record being edited.
    void WriteItemTimes(const QDateTime &start, const QDateTime &end, TPlannerItem *item);
    // The four schedule colours of the options into the record being edited.
    void WriteChosenColours();
    void ColourMenuClick(ItemColour which);

    TWorkspace &ws;
    TMonthCalendar *calendar = nullptr;
    QDate calendarDate = QDate::currentDate();
    bool calendarVisible = false;
    int eventDepth = 0;   // planner events being handled
    bool rebuildQueued = false;
    bool rebuildPlanner = false;
    std::function<void(TDayPlanner &)> cloudFill;   // set while the planner shows the cloud view
    bool keepCloudView = false;
    quint64 generation = 0;   // counts rebuilds; items of an older one are gone
    qint64 focusId = 0;       // record whose item the next rebuild scrolls into view
    bool daysWhenLoaded = false;   // ShowCalendarDays waits for the items
    // The item Label11 shows: by record, by cloud event, or (for neither) by the item itself
    // while its rebuild lasts.
    struct LabelSource {
        qint64 tag = 0;
        QString eventId;
        const TPlannerItem *item = nullptr;
        quint64 generation = 0;
    } labelSource;
};
