/*
 * Turns dates and times into text and back, in a short numeric form taken from the default locale.
 * ChosenDateFormat and ChosenTimeFormat clean the locale's formats to four-digit years, no time
 * zone and ASCII blanks. They keep a format only when it renders short and plain enough, otherwise
 * they fall back to M/d/yyyy and h:mm:ss AP in the C locale. Parsing collects the digit groups of
 * the text and places them by the chosen date format's field order, or as AM/PM hours. A date and
 * a time are joined by one space, which SplitDateTime uses to take them apart again.
 */
#include "store/DateText.h"

#include "store/WallClock.h"

#include <QLocale>

namespace datetext {
namespace {

// A format string with the locale that must render it; the fallback formats go with the C locale.
struct Format {
    QString text;
    QLocale locale;
};

bool IsBlank(QChar c) { return c.isSpace() || c.category() == QChar::Separator_Space; }

// Four-digit years, no time-zone part, ASCII blanks; quoted literals kept as they are.
QString CleanFormat(const QString &format)
{
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        // A quoted literal is copied with its quotes, and a doubled quote inside stays part of it;
        // an unclosed quote takes the rest of the format.
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < format.size()) {
                if (format.at(j) == u'\'') {
                    if (j + 1 < format.size() && format.at(j + 1) == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += format.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u't' || c == u'y') {
            qsizetype j = i;
            while (j < format.size() && format.at(j) == c)
                ++j;
            if (c == u'y') {
                out += QStringLiteral("yyyy");
            } else {
                // The zone goes with the blanks, comma or brackets around it.
                while (!out.isEmpty() && (IsBlank(out.back()) || out.back() == u',' || out.back() == u'('))
                    out.chop(1);
                // Closing brackets after the zone go too, so "h:mm:ss (t)" leaves "h:mm:ss".
                while (j < format.size() && format.at(j) == u')')
                    ++j;
            }
            i = j;
        } else {
            out += IsBlank(c) ? QChar(u' ') : c;
            ++i;
        }
    }
    // simplified trims and collapses the blanks left where a zone was taken out.
    return out.simplified();
}

// The order of the day, month and year fields ("dMy", "Mdy", "yMd" ...); empty when the
// format has any other field, a name, or a field twice.
QString DateOrder(const QString &format)
{
    QString order;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // Literal text is skipped; an unclosed quote gives no order.
            qsizetype j = format.indexOf(u'\'', i + 1);
            if (j < 0)
                return {};
            i = j + 1;
            continue;
        }
        qsizetype j = i;
        while (j < format.size() && format.at(j) == c)
            ++j;
        const qsizetype run = j - i;
        // Day and month may take one or two letters; a longer run such as MMM is a name, so the
        // format gets no order. Example: "dd.MM.yyyy" gives "dMy".
        if (c == u'd' || c == u'M') {
            if (run > 2)
                return {};
            order += c;
        } else if (c == u'y') {
            if (run != 4)
                return {};
            order += c;
        } else if (c.isLetter()) {
            return {};
        }
        i = j;
    }
    // Each of d, M and y must appear exactly once; "d/M/d/yyyy" collects four letters and fails.
    if (order.size() != 3 || !order.contains(u'd') || !order.contains(u'M') || !order.contains(u'y'))
        return {};
    return order;
}

bool HasLetterOrBlank(const QString &text)
{
    for (char32_t c : text.toUcs4())
        if (QChar::isLetter(c) || QChar::isSpace(c) || QChar::category(c) == QChar::Separator_Space)
            return true;
    return false;
}

Format ChosenDateFormat()
{
    const QLocale loc;
    const QString f = CleanFormat(loc.dateFormat(QLocale::ShortFormat));
    // The locale's short date is used only when it meets three tests. It has no blank, since a
    // blank would split a date-and-time text in the wrong place, and it has a full order. Also, 28
    // Dec 2000, with two-digit day and month, must render in at most 10 characters with no letters
    // or blanks.
    if (!f.contains(u' ') && !DateOrder(f).isEmpty()) {
        const QString sample = loc.toString(QDate(2000, 12, 28), f);
        if (sample.size() <= 10 && !HasLetterOrBlank(sample))
            return {f, loc};
    }
    // This fallback orders as "Mdy", so the chosen date format always has a three-letter order.
    return {QStringLiteral("M/d/yyyy"), QLocale::c()};
}

Format ChosenTimeFormat()
{
    const QLocale loc;
    const QString f = CleanFormat(loc.timeFormat(QLocale::LongFormat));
    // A time format without an hour and a minute field is not used.
    const bool hasFields = (f.contains(u'h') || f.contains(u'H')) && f.contains(u'm');
    if (hasFields) {
        qsizetype longest = 0;
        // The widest of these samples, covering both day halves and two-digit hours, must fit in
        // 15 characters.
        for (const QTime &t : {QTime(23, 59, 59), QTime(11, 59, 59), QTime(0, 0, 0)})
            longest = qMax(longest, loc.toString(t, f).size());
        if (longest <= 15)
            return {f, loc};
    }
    return {QStringLiteral("h:mm:ss AP"), QLocale::c()};
}

// True when the format shows the day half (AP or ap outside quotes).
bool HasDayHalf(const QString &format)
{
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u'A' || c == u'a'))
            return true;
    }
    return false;
}

struct Group {
    int value = 0;
    int digits = 0;
};

// Splits text into runs of digits of any script with a digit value, e.g. "12/5/2024" gives 12 (2
// digits), 5 (1), 2024 (4).
QList<Group> DigitGroups(const QString &text)
{
    QList<Group> groups;
    bool inGroup = false;
    for (char32_t c : text.toUcs4()) {
        const int v = QChar::digitValue(c);
        if (v >= 0 && QChar::isDigit(c)) {
            if (!inGroup)
                groups.append(Group());
            Group &g = groups.last();
            // Only the first nine digits enter the value, so it cannot overflow an int; digits
            // still counts them all, and the callers' length checks reject long runs.
            if (g.digits < 9)
                g.value = g.value * 10 + v;
            ++g.digits;
            inGroup = true;
        } else {
            inGroup = false;
        }
    }
    return groups;
}

}   // namespace

QString AsciiBlanks(const QString &text)
{
    QString out = text;
    // Other blanks, such as tabs or no-break spaces, become ASCII spaces; line breaks stay.
    for (QChar &c : out)
        if (c != u' ' && IsBlank(c) && c != u'\n' && c != u'\r')
            c = u' ';
    return out;
}

QString DateFormat() { return ChosenDateFormat().text; }
QString TimeFormat() { return ChosenTimeFormat().text; }

QString DateToText(const QDate &date)
{
    if (!date.isValid())
        return {};
    const Format f = ChosenDateFormat();
    return AsciiBlanks(f.locale.toString(date, f.text));
}

QString TimeToText(const QTime &time)
{
    if (!time.isValid())
        return {};
    const Format f = ChosenTimeFormat();
    return AsciiBlanks(f.locale.toString(time, f.text)).simplified();
}

QString DateTimeToText(const QDateTime &dt)
{
    const QDateTime at = wallclock::Normalized(dt);
    if (!at.isValid())
        return {};
    // Shown in local time. The one space between the parts is where SplitDateTime splits, and no
    // chosen date format contains a blank.
    const QDateTime local = at.toLocalTime();
    return DateToText(local.date()) + u' ' + TimeToText(local.time());
}

QString NowText() { return DateTimeToText(QDateTime::currentDateTime()); }

QDate TextToDate(const QString &text)
{
    const QString t = AsciiBlanks(text).trimmed();
    // Letters or inner blanks mean the text is not a plain numeric date.
    if (t.isEmpty() || HasLetterOrBlank(t))
        return {};
    const QList<Group> groups = DigitGroups(t);
    if (groups.size() != 3)
        return {};
    QString order = DateOrder(ChosenDateFormat().text);
    // A four-digit first group reads as year-month-day, so "2000-12-28" still parses under a dMy
    // locale.
    if (groups[0].digits == 4 && order[0] != u'y')
        order = QStringLiteral("yMd");   // ISO form
    int y = 0, m = 0, d = 0;
    for (int i = 0; i < 3; ++i) {
        const Group &g = groups[i];
        if (order[i] == u'y') {
            if (g.digits != 4)
                return {};
            y = g.value;
        } else {
            if (g.digits < 1 || g.digits > 2)
                return {};
            (order[i] == u'd' ? d : m) = g.value;
        }
    }
    // Under dMy, "28.12.2000" gives 28 Dec 2000, while "31.2.2000" gives an invalid date.
    return QDate(y, m, d);   // invalid when out of range
}

QTime TextToTime(const QString &text)
{
    const QString t = AsciiBlanks(text).trimmed();
    if (t.isEmpty())
        return {};
    const QList<Group> groups = DigitGroups(t);
    // Needs two or three groups of one or two digits: hours, minutes and optional seconds.
    if (groups.size() < 2 || groups.size() > 3)
        return {};
    for (const Group &g : groups)
        if (g.digits < 1 || g.digits > 2)
            return {};

    // Day-half marker: the locale's texts or AM/PM, in any case.
    const Format f = ChosenTimeFormat();
    // The locale's day-half texts count only when its format shows a day half; AM and PM are
    // always recognised, in any case.
    const bool localeMarker = HasDayHalf(f.text);
    const QString localeAm = localeMarker ? AsciiBlanks(f.locale.amText()).simplified() : QString();
    const QString localePm = localeMarker ? AsciiBlanks(f.locale.pmText()).simplified() : QString();
    qsizetype amLen = 0, pmLen = 0;
    for (const QString &am : {localeAm, QStringLiteral("AM")})
        if (!am.isEmpty() && t.contains(am, Qt::CaseInsensitive))
            amLen = qMax(amLen, am.size());
    for (const QString &pm : {localePm, QStringLiteral("PM")})
        if (!pm.isEmpty() && t.contains(pm, Qt::CaseInsensitive))
            pmLen = qMax(pmLen, pm.size());

    int h = groups[0].value;
    const int m = groups[1].value;
    const int s = groups.size() == 3 ? groups[2].value : 0;
    // With a marker the hour must be 1 to 12: 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
    if (amLen > 0 || pmLen > 0) {
        if (h < 1 || h > 12)
            return {};
        // When both markers match, the longer match wins, and a tie reads as AM.
        const bool pm = pmLen > amLen;
        h = h % 12 + (pm ? 12 : 0);
    }
    // Other letters are not checked, so "10h30" reads as 10:30.
    if (h > 23 || m > 59 || s > 59)
        return {};
    return QTime(h, m, s);
}

bool TextToDateAndTime(const QString &text, QDate &date, QTime &time)
{
    QString datePart, timePart;
    SplitDateTime(text, datePart, timePart);
    date = TextToDate(datePart);
    // A date alone means midnight; both outputs are set even when false comes back.
    time = timePart.isEmpty() ? QTime(0, 0) : TextToTime(timePart);
    return date.isValid() && time.isValid();
}

QDateTime TextToDateTime(const QString &text)
{
    QDate date;
    QTime time;
    if (!TextToDateAndTime(text, date, time))
        return {};
    return wallclock::ToInstant(date, time);
}

void SplitDateTime(const QString &text, QString &datePart, QString &timePart)
{
    const QString t = AsciiBlanks(text).trimmed();
    // Splits at the first blank once blanks are ASCII, e.g. "1/2/2000 1:05 PM" gives "1/2/2000"
    // and "1:05 PM".
    const qsizetype blank = t.indexOf(u' ');
    if (blank < 0) {
        datePart = t;
        timePart.clear();
    } else {
        datePart = t.left(blank);
        timePart = t.mid(blank + 1).trimmed();
    }
}

}   // namespace datetext
