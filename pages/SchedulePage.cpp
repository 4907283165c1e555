#include "pages/SchedulePage.h"

#include "pages/PageUtil.h"
#include "pages/SharePage.h"
#include "pages/Workspace.h"

#include "platform/DayPlanner.h"
#include "platform/MonthCalendar.h"

#include <QVBoxLayout>

TSchedulePage::TSchedulePage(TWorkspace &workspace, QWidget *parent) : QWidget(parent), ws(workspace)
{
    setObjectName("TabSchedule");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Planner1 = Named(new TDayPlanner(this), "Planner1");
    outer->addWidget(Planner1);
    Calendar1 = Named(new TMonthCalendar(Planner1), "Calendar1");
    Calendar1->setGeometry(0, 0, 200, 151);
    Calendar1->setVisible(false);

    ws.ClientDataSet2.OnNewRecord = [this](TClientTable &) { ClientDataSet2NewRecord(); };
}

void TSchedulePage::ClientDataSet2NewRecord()
{
    if (ws.SKIP_FLG)
        return;
    TClientTable &t = ws.ClientDataSet2;
    QLineEdit *const colours[] = {ws.Edit36, ws.Edit37, ws.Edit38, ws.Edit39};
    for (int i = 0; i < 4; ++i) {
        if (colours[i])
            t.Fields(7 + i).SetAsLargeInt(static_cast<qint64>(static_cast<quint32>(FontColorOf(colours[i]))));
    }
}

void TSchedulePage::TSaveBtnClick()
{
    if (ws.USEGOGSCHD_FLG)
        return;
    TClientTable &t = ws.ClientDataSet2;
    t.Post();
    t.SaveToFile();
    ClearEventTimes();
    LoadScheduleToPlanner();
    if (ws.Share)
        ws.Share->LoadScheduleTree();
}

void TSchedulePage::ClearEventTimes()
{
    // Filled by the schedule page's planner logic.
}

void TSchedulePage::LoadScheduleToPlanner()
{
    // Filled by the schedule page's planner logic.
}
