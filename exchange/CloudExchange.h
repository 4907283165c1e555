#pragma once
// The cloud calendar on the "Share" tab and the planner in cloud mode: connect and
// disconnect, the calendar list, the event list and the planner's cloud view, import,
// export and delete, and the planner's and toolbar's cloud branches. Planner items and
// list rows stand for their events by the event's ID, never by position.

#include "platform/CloudCalendar.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

class TCloudEventList;
class TPlannerItem;
class TSchedulePage;
class TSharePage;
class TWorkspace;

class TCloudExchange : public QObject {
    Q_OBJECT
public:
    // Wires the cloud controls of the "Share" tab and the planner's cloud branches.
    TCloudExchange(TWorkspace &workspace, TSharePage *share, TSchedulePage *schedule);

    TCloudGCalendar CloudGCalendar1;
    TCloudEventList *EventList() const { return eventList; }

    // ---- "Share" tab ----
    void TGConnectBtnClick();
    void CloudGCalendar1ReceivedAccessToken();
    void CMBCALNDRSChange();
    void ImportFileBtnClick();
    void ExportFileBtnClick();
    void DelGSchdBtnClick();

    // ---- planner and toolbar in cloud mode ----
    void Planner1AfterInsertItem(const QDateTime &AStartTime, const QDateTime &AEndTime, TPlannerItem *AItem);
    void Planner1ItemChanged(TPlannerItem *AItem);
    void Planner1BeforeDeleteItem(TPlannerItem *AItem, bool &ACanDelete);
    void TDeleteBtnClick(const QString &cloudEventId);

    // The fetch range: 2 January 1920 to 1 February 2070, as UTC points in time.
    static QDateTime FetchFrom();
    static QDateTime FetchTo();

private:
    void Disconnect();
    void SignInFailed(const QString &message);
    bool LoadGCalendarsList();
    void FetchEvents();   // the event fetch of the chosen calendar
    void LoadGCalendarListView();
    void LoadGCalendarToPlanner(bool keepView = false);   // keepView: after a change the user made
    void Refresh(bool keepView = false);                  // fetch, list and cloud view
    void DeleteAndRefresh(const QString &eventId);
    QString ChosenCalendarId() const;
    QColor CalendarColour(const QString &calendarId) const;
    QList<int> SelectedRows() const;
    void SetButtonsEnabled(bool on);
    void EmptyLists();

    TWorkspace &ws;
    QPointer<TSharePage> share;
    QPointer<TSchedulePage> schedule;
    TCloudEventList *eventList = nullptr;
};
