#include "platform/MonthCalendar.h"

#include <QAbstractItemView>
#include <QEvent>

TMonthCalendar::TMonthCalendar(QWidget *parent) : QCalendarWidget(parent)
{
    if (auto *view = findChild<QAbstractItemView *>())
        view->viewport()->installEventFilter(this);
    // Any selection change not made through SetDate comes from the user (click, arrow
    // keys, typed date, navigation); a click on the day already selected changes nothing
    // and is caught through clicked().
    connect(this, &QCalendarWidget::selectionChanged, this, [this] {
        if (settingDate)
            return;
        pickedThisClick = true;
        Picked(selectedDate());
    });
    connect(this, &QCalendarWidget::clicked, this, [this](QDate date) {
        if (!pickedThisClick)
            Picked(date);
        pickedThisClick = false;
    });
}

void TMonthCalendar::SetDate(const QDate &date)
{
    settingDate = true;
    setSelectedDate(date);
    settingDate = false;
}

bool TMonthCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        pickedThisClick = false;
    return QCalendarWidget::eventFilter(watched, event);
}

void TMonthCalendar::Picked(const QDate &date)
{
    userDay = date;
    emit DaySelected(date);
}
