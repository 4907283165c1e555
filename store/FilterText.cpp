/*
 * Builds filter texts in which each value is single-quoted with inner quotes doubled, so O'Neil
 * becomes 'O''Neil'.
 */
#include "store/FilterText.h"

QString QuoteFilterText(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString FilterEquals(const QString &field, const QString &value)
{
    return QLatin1Char('[') + field + QLatin1String("] = ") + QuoteFilterText(value);
}
