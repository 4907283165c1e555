#pragma once
// Wall-clock times of the local time zone as points in time: the one conversion of the
// planner, the schedule and the cloud exchange.
//
// A time the clock skips (the gap of a change to summer time) moves forward past the gap by
// the gap's length: 02:30 on a day whose clocks jump from 02:00 to 03:00 is 03:30. A time the
// clock shows twice (the doubled hour of a change back) is its first occurrence; a span picks
// the occurrence that keeps its length (see Converter::ToSpan). Results are local times
// (Qt::LocalTime) that know their own offset, valid for every valid date and time.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>

namespace wallclock {

// Start and end of an item as points in time.
struct Span {
    QDateTime start, end;
};

// Converts wall-clock times; each distinct time is looked up in the zone once per converter.
class Converter {
public:
    QDateTime ToInstant(const QDate &date, const QTime &time);
    // Start and end read by their dates and times. Where the end is after the start, the
    // span keeps the length the two times show where the zone allows it:
    // - a start in the doubled hour takes the occurrence with the end's offset (02:30 to
    //   03:15 on the day the clocks go back lasts 45 minutes), an end there the one with the
    //   start's offset; with both in it, both are the first;
    // - an end that a start moved past a gap would no longer follow moves on as far
    //   (02:30 to 03:00 becomes 03:30 to 04:00).
    Span ToSpan(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime);
    // The same for an item whose end, when not after its start, is on the next day (see
    // EndDaysOn).
    Span DaySpan(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime);

private:
    struct Candidates {
        qint64 first = 0, second = 0;   // UTC milliseconds; equal unless the time is doubled
        bool doubled = false;
    };
    Candidates Lookup(qint64 wallMs);
    QDateTime Point(qint64 utcMs);

    QHash<qint64, qint64> days;        // offset of each day looked at (ms), or a change that day
    QHash<qint64, Candidates> cache;   // times of the days of a change
    QHash<qint64, QDateTime> points;
};

QDateTime ToInstant(const QDate &date, const QTime &time);
// The whole days an end moves on to come after its start, by their dates and times: an end not
// after its start is on the next day (one dated earlier, as many days on as that takes); 0 for
// an end after its start.
qint64 EndDaysOn(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime);
Span ToSpan(const QDateTime &start, const QDateTime &end);   // by their dates and times
// A date-time as it is when valid; otherwise (a local time in a gap, which Qt holds as
// invalid) the point in time its date and time stand for. Invalid only without a valid
// date and time.
QDateTime Normalized(const QDateTime &dt);
// The offset from UTC, in seconds, that the local zone has at that point in time.
int OffsetAt(const QDateTime &instant);
// The point in time with the offset that belongs to it (Qt::OffsetFromUTC), as it is sent.
QDateTime WithOwnOffset(const QDateTime &instant);

}   // namespace wallclock
