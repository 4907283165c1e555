/*
 * Lays out a group box of captioned spin boxes on a four-column grid (caption, box, caption, box)
 * for a label sheet's rows, columns, margins, gaps and font size. Sheet copies their values into a
 * TLabelSheet. Each box takes its range, starting value, tooltip and accessible name from one Spin
 * entry.
 */
#include "printing/LabelSettings.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace {

// One spin box: object name, caption, tooltip, range, and starting value.
struct Spin {
    const char *name;
    const char *caption;
    const char *hint;
    int min, max, value;
};

}   // namespace

TLabelSettings::TLabelSettings(QWidget *parent) : QGroupBox(parent)
{
    setObjectName("Panel9");
    auto *g = new QGridLayout(this);
    Label48 = new QLabel(QStringLiteral("Set Up Name and Address Labels for 8-1/2\" x 11 \""), this);
    Label48->setObjectName("Label48");
    g->addWidget(Label48, 0, 0, 1, 4);

    // Puts the caption in column col, right-aligned, and the box in col + 1. The accessible name
    // drops colons and collapses blanks, so "Number of Label Rows  / Page:" becomes "Number of
    // Label Rows / Page".
    auto spin = [&](const Spin &s, int row, int col) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(s.name));
        box->setRange(s.min, s.max);
        box->setValue(s.value);
        box->setToolTip(QString::fromLatin1(s.hint));
        auto *caption = new QLabel(QString::fromLatin1(s.caption), this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setBuddy(box);
        box->setAccessibleName(QString::fromLatin1(s.caption).remove(QLatin1Char(':')).simplified());
        g->addWidget(caption, row, col);
        g->addWidget(box, row, col + 1);
        return box;
    };
    // Left column.
    SPNLBLROWS = spin({"SPNLBLROWS", "Number of Label Rows  / Page:", "Select Number of Labels / Column / Page", 1, 50, 9}, 1, 0);
    SPNLBLCOLS = spin({"SPNLBLCOLS", "Number of Label Columns / Page:", "Select Number of Columns / Page", 1, 50, 3}, 2, 0);
    SPNLBLCTOP = spin(
        {"SPNLBLCTOP", "Label Top mms from Page Top:", "Enter millimeters first label starts on Page from Top", 1, 50, 1}, 3, 0);
    SPNLBLLTOP =
        spin({"SPNLBLLTOP", "Start Print mms from Label Top:", "Enter millimeters first label starts printing on Label from Top ",
              1, 50, 1},
             4, 0);
    SPNLBLCLFT = spin(
        {"SPNLBLCLFT", "Label Left mms from Page Left:", "Enter millimeters first label starts on Page from Left ", 1, 50, 1}, 5,
        0);
    SPNLBLLLFT =
        spin({"SPNLBLLLFT",
              "Start Print mms from Label Left:", "Enter millimeters first label starts printing on Label from Left ", 1, 50, 1},
             6, 0);
    // Right column: the gaps, the note, and the font size lower down.
    SPNLBLROWSPC = spin({"SPNLBLROWSPC", "Space between Rows:", "Select Space in millimeters between Rows", 1, 50, 1}, 1, 2);
    SPNLBLCOLSPC =
        spin({"SPNLBLCOLSPC", "Space between Columns:", "Select Space in millimeters between Columns", 1, 50, 1}, 2, 2);
    Label57 = new QLabel(QStringLiteral("1 inch = 25.4 mm and 1 mm = 0.0393 inches. 1"), this);
    Label57->setObjectName("Label57");
    Label57->setToolTip(Label57->text());
    Label57->setWordWrap(true);
    // The note spans rows 3 and 4 of the right-hand columns.
    g->addWidget(Label57, 3, 2, 2, 2);
    SPNFNTSZE = spin({"SPNFNTSZE", "Select Label Font Size:", "Select Font Size", 8, 50, 8}, 6, 2);
    // Only the box columns take extra width.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

// CTOP and CLFT are the page margins, and LTOP and LLFT the offsets within a label. Every box's
// minimum is 1, so no value read here is 0.
TLabelSheet TLabelSettings::Sheet() const
{
    TLabelSheet sheet;
    sheet.Rows = SPNLBLROWS->value();
    sheet.Columns = SPNLBLCOLS->value();
    sheet.PageTop = SPNLBLCTOP->value();
    sheet.LabelTop = SPNLBLLTOP->value();
    sheet.PageLeft = SPNLBLCLFT->value();
    sheet.LabelLeft = SPNLBLLLFT->value();
    sheet.RowGap = SPNLBLROWSPC->value();
    sheet.ColumnGap = SPNLBLCOLSPC->value();
    sheet.FontSize = SPNFNTSZE->value();
    return sheet;
}
