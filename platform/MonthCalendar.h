#pragma once
// Month calendar that tells the user's own day picks apart from dates set by code.

#include <QCalendarWidget>
#include <QDate>

class TMonthCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit TMonthCalendar(QWidget *parent = nullptr);

    QDate Date() const { return selectedDate(); }
    void SetDate(const QDate &date);   // raises no DaySelected
    // The day the user picked last; the date shown while the user has picked none.
    QDate SelectedDay() const { return userDay.isValid() ? userDay : Date(); }

signals:
    // The user picked a day with the mouse or the keyboard (also the day already shown).
    void DaySelected(const QDate &ADate);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Picked(const QDate &date);

    QDate userDay;
    bool settingDate = false;
    bool pickedThisClick = false;
};
