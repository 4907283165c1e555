#include "store/WallClock.h"

#include <algorithm>
#include <limits>

namespace wallclock {
namespace {

constexpr qint64 DayMs = 86400000;
constexpr qint64 EpochJulianDay = 2440588;   // 1 January 1970

// The wall-clock time as milliseconds on a clock that never changes.
qint64 WallMs(const QDate &date, const QTime &time)
{
    return (date.toJulianDay() - EpochJulianDay) * DayMs + time.msecsSinceStartOfDay();
}

int OffsetAtMs(qint64 utcMs) { return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc(); }

QDateTime Local(qint64 utcMs) { return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime); }

qint64 FloorDay(qint64 wall) { return wall - ((wall % DayMs) + DayMs) % DayMs; }

// Marks a day whose offset changes.
constexpr qint64 Changes = std::numeric_limits<qint64>::min();

}   // namespace

QDateTime Converter::Point(qint64 utcMs)
{
    auto found = points.constFind(utcMs);
    if (found == points.constEnd())
        found = points.insert(utcMs, Local(utcMs));
    return *found;
}

// Most days have one offset throughout: the offsets a day before and two days after the day
// began then agree (no zone changes its clocks twice within three days), and every time of the
// day has just that one. Only on the days of a change is each time looked at: the zone's
// offsets a day before and a day after the time bound the offsets it can have, and each
// candidate holds when the zone has that offset at the point in time it gives.
Converter::Candidates Converter::Lookup(qint64 wall)
{
    const qint64 day = FloorDay(wall);
    auto d = days.constFind(day);
    if (d == days.constEnd()) {
        const qint64 before = qint64(OffsetAtMs(day - DayMs)) * 1000;
        const qint64 after = qint64(OffsetAtMs(day + 2 * DayMs)) * 1000;
        d = days.insert(day, before == after ? before : Changes);
    }
    if (*d != Changes)
        return {wall - *d, wall - *d, false};
    auto found = cache.constFind(wall);
    if (found != cache.constEnd())
        return *found;
    const qint64 before = qint64(OffsetAtMs(wall - DayMs)) * 1000;
    const qint64 after = qint64(OffsetAtMs(wall + DayMs)) * 1000;
    const bool beforeHolds = qint64(OffsetAtMs(wall - before)) * 1000 == before;
    const bool afterHolds = before != after && qint64(OffsetAtMs(wall - after)) * 1000 == after;
    Candidates c;
    if (beforeHolds && afterHolds) {
        c.first = std::min(wall - before, wall - after);
        c.second = std::max(wall - before, wall - after);
        c.doubled = true;
    } else if (afterHolds) {
        c.first = c.second = wall - after;
    } else {
        // Also the gap: read with the offset before it, the time moves forward past it.
        c.first = c.second = wall - before;
    }
    cache.insert(wall, c);
    return c;
}

QDateTime Converter::ToInstant(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    return Point(Lookup(WallMs(date, time)).first);
}

Span Converter::ToSpan(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime)
{
    const bool startValid = startDate.isValid() && startTime.isValid();
    const bool endValid = endDate.isValid() && endTime.isValid();
    if (!startValid || !endValid)
        return {startValid ? ToInstant(startDate, startTime) : QDateTime(), endValid ? ToInstant(endDate, endTime) : QDateTime()};
    const qint64 S = WallMs(startDate, startTime), E = WallMs(endDate, endTime);
    const Candidates cs = Lookup(S), ce = Lookup(E);
    qint64 s = cs.first, e = ce.first;
    // The offset of a candidate is its wall-clock time less the point in time.
    if (cs.doubled && !ce.doubled && S - cs.second == E - e)
        s = cs.second;
    else if (ce.doubled && !cs.doubled && E - ce.second == S - s)
        e = ce.second;
    if (E > S && e <= s)
        e = s + (E - S);
    return {Point(s), Point(e)};
}

Span Converter::DaySpan(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime)
{
    return ToSpan(startDate, startTime, endDate.addDays(EndDaysOn(startDate, startTime, endDate, endTime)), endTime);
}

QDateTime ToInstant(const QDate &date, const QTime &time) { return Converter().ToInstant(date, time); }

qint64 EndDaysOn(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime)
{
    // In days and the milliseconds of the day apart, so that no date overflows a count of milliseconds.
    const qint64 days = startDate.toJulianDay() - endDate.toJulianDay();
    const int ms = endTime.msecsSinceStartOfDay() - startTime.msecsSinceStartOfDay();
    if (days < 0 || (days == 0 && ms > 0))
        return 0;
    return ms > 0 ? days : days + 1;
}

Span ToSpan(const QDateTime &start, const QDateTime &end)
{
    return Converter().ToSpan(start.date(), start.time(), end.date(), end.time());
}

QDateTime Normalized(const QDateTime &dt)
{
    if (dt.isValid() || dt.timeSpec() != Qt::LocalTime)
        return dt;
    return ToInstant(dt.date(), dt.time());
}

int OffsetAt(const QDateTime &instant) { return instant.isValid() ? OffsetAtMs(instant.toMSecsSinceEpoch()) : 0; }

QDateTime WithOwnOffset(const QDateTime &instant)
{
    const QDateTime at = Normalized(instant);
    if (!at.isValid())
        return {};
    const qint64 ms = at.toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, OffsetAtMs(ms));
}

}   // namespace wallclock
