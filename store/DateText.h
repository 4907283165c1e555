#pragma once
// The one place that writes and reads dates and times stored as text.
//
// Formats come from the default locale (QLocale()): its short date format with a
// four-digit year, and its long time format without the time-zone part. Only ASCII
// blanks appear in the texts. A date-and-time text is the date, one blank, the time;
// it splits at its first blank. When the locale's short date has blanks or names, or
// yields more than 10 characters, "M/d/yyyy" is used instead; when its long time
// yields more than 15 characters, "h:mm:ss AP" is used instead.
//
// Reading is tolerant (seconds may be left out, AM/PM in any case, ISO dates are
// accepted) but a year is only ever read from four digits.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace datetext {

QString DateFormat();   // the date format in effect
QString TimeFormat();   // the time format in effect

QString DateToText(const QDate &date);   // empty for an invalid date
QString TimeToText(const QTime &time);   // empty for an invalid time
// Date, blank, time of the local time; a local time in a clock change's gap is first moved
// past it (wallclock::Normalized). Empty without a valid date and time.
QString DateTimeToText(const QDateTime &dt);
QString NowText();   // the current local date and time

QDate TextToDate(const QString &text);   // invalid when the text is no date
QTime TextToTime(const QString &text);   // invalid when the text is no time
// A date alone reads as midnight of that day; a time in a clock change's gap moves past it
// (wallclock::ToInstant).
QDateTime TextToDateTime(const QString &text);
// The wall-clock date and time a date-and-time text names, not yet a point in time; false
// when either part does not read.
bool TextToDateAndTime(const QString &text, QDate &date, QTime &time);

// Splits at the first blank: the date part before it, the time part after it
// (empty when there is no blank).
void SplitDateTime(const QString &text, QString &datePart, QString &timePart);

// Replaces every kind of blank (no-break, narrow no-break, thin ...) by ' '.
QString AsciiBlanks(const QString &text);

}   // namespace datetext
