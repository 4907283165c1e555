#pragma once
// The label settings of the "Styles/Options" tab: rows and columns of a sheet, its margins
// and gaps in millimetres, and the label font size. They start from their defaults at every
// run and are read when labels are printed.

#include "printing/Mailing.h"

#include <QGroupBox>

class QLabel;
class QSpinBox;

class TLabelSettings : public QGroupBox {
    Q_OBJECT
public:
    explicit TLabelSettings(QWidget *parent = nullptr);

    QLabel *Label48 = nullptr;          // heading
    QLabel *Label57 = nullptr;          // inches and millimetres
    QSpinBox *SPNLBLROWS = nullptr;     // label rows a sheet
    QSpinBox *SPNLBLCOLS = nullptr;     // label columns a sheet
    QSpinBox *SPNLBLCTOP = nullptr;     // mm from the page top to the first row
    QSpinBox *SPNLBLLTOP = nullptr;     // mm from a label's top to its first line
    QSpinBox *SPNLBLCLFT = nullptr;     // mm from the page's left edge to the first column
    QSpinBox *SPNLBLLLFT = nullptr;     // mm from a label's left edge to its text
    QSpinBox *SPNLBLROWSPC = nullptr;   // mm between rows
    QSpinBox *SPNLBLCOLSPC = nullptr;   // mm between columns
    QSpinBox *SPNFNTSZE = nullptr;      // label font size before the printout multiplier

    // The sheet as set now.
    TLabelSheet Sheet() const;
};
