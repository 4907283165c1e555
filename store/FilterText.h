#pragma once
// Builds filter texts for TClientTable::SetFilter from values of any origin.

#include <QString>

// The value in single quotes, a quote inside doubled.
QString QuoteFilterText(const QString &value);
// "[field] = 'value'"
QString FilterEquals(const QString &field, const QString &value);
