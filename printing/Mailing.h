#pragma once
// Form letters and address labels for the checked recipients, each found by its ID in the
// second contacts cursor (the live contacts of every book, posted ones included).

#include "pages/Letter.h"
#include "printing/ReportEngine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TClientTable;

// How many recipients were printed, how many were no longer among the contacts, and how
// many labels lost a line that did not fit on them.
struct TMailingCount {
    int Printed = 0;
    int Missing = 0;
    int CutShort = 0;
};

// The row of the contact with that ID in a cursor ordered by ID; -1 when there is none.
int RowOfId(const TClientTable &cursor, qint64 id);

// A stored salutation as printed: trimmed, and nothing for "none".
QString SalutationText(const QVariant &salutation);

// The recipient's name on the greeting line, in the letter's name format.
QString GreetingName(int format, const QVariant &salutation, const QVariant &lastName, const QVariant &firstName);

// The label sheet as the label settings give it (millimetres; the font size before the
// printout multiplier).
struct TLabelSheet {
    int Rows = 9;
    int Columns = 3;
    int PageTop = 1;
    int LabelTop = 1;
    int PageLeft = 1;
    int LabelLeft = 1;
    int RowGap = 1;
    int ColumnGap = 1;
    int FontSize = 8;
};

// The three lines of a label: salutation and names; address; city, state and zip.
QStringList LabelLines(const TClientTable &cursor, int row);

namespace mailing {

// Nothing is begun or sent when no recipient is found.

// One letter a page for each recipient found, in the order given.
TMailingCount PrintFormLetters(TReportEngine &engine, TCanvas &canvas, const TClientTable &cursor,
                               const QList<qint64> &recipients, const TLetter &letter);
// One label a recipient found, row by row on a grid of sheets, each line within its label.
// Refuses settings whose margins and gaps leave no room for the labels.
TMailingCount PrintLabels(TReportEngine &engine, TCanvas &canvas, const TClientTable &cursor, const QList<qint64> &recipients,
                          const TLabelSheet &sheet);

}   // namespace mailing
