#pragma once
// "Schedule" page: the day planner with the month calendar over its corner,
// the schedule record rule and the page's "Save".

#include <QWidget>

class TDayPlanner;
class TMonthCalendar;
class TWorkspace;

class TSchedulePage : public QWidget {
    Q_OBJECT
public:
    TSchedulePage(TWorkspace &workspace, QWidget *parent = nullptr);

    TDayPlanner *Planner1 = nullptr;
    TMonthCalendar *Calendar1 = nullptr;

    void ClientDataSet2NewRecord();
    void TSaveBtnClick();
    // Filled by the schedule page's planner logic.
    void ClearEventTimes();
    void LoadScheduleToPlanner();

private:
    TWorkspace &ws;
};
