/*
 * Formats and reads back the date and time texts of the calendar exchange. ListFormat takes its
 * two separators from the user's formats once, when it is constructed, and Text writes every field
 * at fixed width with them. Splitter caches the locale's text for each distinct date and time it
 * is given, so a repeated value is formatted only once. ReadTimeText parses an hour and minute out
 * of a stored time text and shifts the hour by an AM or PM designator.
 */
#include "exchange/CloudTimes.h"

#include "store/DateText.h"

namespace cloudtimes {
namespace {

// The first character of a format that is not a field letter, a quote or a blank.
QChar Separator(const QString &format, const QString &fields, QChar fallback)
{
    // Example: the format "dd.MM.yyyy" with the fields "dMy" passes d and d and gives '.'. A
    // format of field letters, quotes and blanks alone gives the fallback.
    for (QChar c : format)
        if (!fields.contains(c) && c != u'\'' && c != u' ')
            return c;
    return fallback;
}

void Two(QString &out, int v)
{
    out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}

}   // namespace

ListFormat::ListFormat()
    : dateSeparator(Separator(datetext::DateFormat(), QStringLiteral("dMy"), u'/')),
      timeSeparator(Separator(datetext::TimeFormat(), QStringLiteral("hHmszaApPt"), u':'))
{}

QString ListFormat::Text(const QDateTime &dt) const
{
    if (!dt.isValid())
        return {};
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    out.reserve(16);
    Two(out, d.day());
    out += dateSeparator;
    Two(out, d.month());
    out += dateSeparator;
    // Example: 5 March 987 at 14:07, with '/' and ':', gives "05/03/0987 14:07". Seconds are
    // dropped.
    out += QString::number(d.year()).rightJustified(4, u'0');
    out += u' ';
    Two(out, t.hour());
    out += timeSeparator;
    Two(out, t.minute());
    return out;
}

void Splitter::Split(const QDateTime &dt, QString &datePart, QString &timePart)
{
    // The lists hold local times already; anything else is brought there first.
    const QDateTime local = dt.timeSpec() == Qt::LocalTime || dt.timeSpec() == Qt::TimeZone ? dt : dt.toLocalTime();
    const QDate d = local.date();
    auto di = dates.constFind(d);
    if (di == dates.constEnd())
        di = dates.insert(d, datetext::DateToText(d).trimmed());
    datePart = *di;
    const QTime t = local.time();
    // Only exactly 00:00:00.000 counts as midnight here, so 00:00:01 still gets a time part.
    if (t == QTime(0, 0)) {
        timePart.clear();
        return;
    }
    auto ti = times.constFind(t);
    if (ti == times.constEnd())
        ti = times.insert(t, datetext::TimeToText(t).trimmed());
    timePart = *ti;
}

bool ReadTimeText(const QString &text, int &hour, int &minute)
{
    const qsizetype p = text.indexOf(u':');
    if (p < 0)
        return false;
    bool ok = false;
    hour = text.left(p).trimmed().toInt(&ok);
    if (!ok || hour < 0)
        return false;
    minute = text.mid(p + 1, 2).trimmed().toInt(&ok);
    if (!ok || minute < 0)
        return false;
    const qsizetype blank = text.lastIndexOf(u' ');
    // Example: in "2:30:00 PM" the last blank comes before "PM", so hour 2 becomes 14. "14:30:00"
    // has no blank, and its first two characters "14" match neither designator. "12:05 AM" gives
    // hour 0.
    const QString designator = (blank < 0 ? text.left(2) : text.mid(blank + 1, 2)).trimmed();
    if (designator == QLatin1String("PM") && hour < 12)
        hour += 12;
    else if (designator == QLatin1String("AM") && hour == 12)
        hour = 0;
    return hour < 24 && minute < 60;
}

}   // namespace cloudtimes
