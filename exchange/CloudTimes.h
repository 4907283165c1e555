#pragma once
// Date and time texts of the cloud calendar exchange.

#include <QDateTime>
#include <QHash>
#include <QString>

namespace cloudtimes {

// "dd/mm/yyyy hh:nn" with the user's date and time separators in place of "/" and ":".
struct ListFormat {
    ListFormat();   // the separators of the user's formats now
    QString Text(const QDateTime &dt) const;
    QChar dateSeparator, timeSeparator;
};

// Date part and time part of points in time as the schedule stores them: the locale's
// date, then its time unless the time is exactly midnight (then the time part is empty).
// Texts made once are reused.
class Splitter {
public:
    void Split(const QDateTime &dt, QString &datePart, QString &timePart);

private:
    QHash<QDate, QString> dates;
    QHash<QTime, QString> times;
};

// Hour and minute of a stored time text such as "2:30:00 PM" or "14:30:00": the whole
// number before the first ':' and the two characters after it; "PM" adds 12 to an hour
// below 12 and "AM" makes 12 into 0. False when no whole number stands before the ':'.
bool ReadTimeText(const QString &text, int &hour, int &minute);

}   // namespace cloudtimes
