#pragma once
// "Letters" page: the letters grid, the bound fields of the current form letter,
// the letters record rules and the page's "Save".

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class DateEdit;
class TableGrid;
class TWorkspace;

class TLettersPage : public QWidget {
    Q_OBJECT
public:
    TLettersPage(TWorkspace &workspace, QWidget *parent = nullptr);

    TableGrid *StringGrid2 = nullptr;
    QSplitter *Splitter2 = nullptr;
    QLineEdit *Edit42 = nullptr;       // LetterName
    QLineEdit *Edit14 = nullptr;       // LetterDesc
    QPlainTextEdit *Memo2 = nullptr;   // LetterBody
    QLineEdit *Edit43 = nullptr;       // FrmLtrName
    QLineEdit *Edit44 = nullptr;       // FrmLtAName
    QLineEdit *Edit45 = nullptr;       // FrmLtrAddress
    QLineEdit *Edit47 = nullptr;       // FrmLtrCity
    QLineEdit *Edit46 = nullptr;       // FrmLtrState
    QLineEdit *Edit48 = nullptr;       // FrmLtrZip
    QLineEdit *Edit50 = nullptr;       // FrmLtrSingtre
    QComboBox *CMBSALTNFMT = nullptr;  // frmLtrSalFmt
    QComboBox *CMBGRTCLN = nullptr;    // FrmLtrGrt
    QComboBox *CMBSALPNC = nullptr;    // FrmLtrPunc
    QComboBox *CMBCLOSE = nullptr;     // FrmLtrClose
    DateEdit *DateEdit1x = nullptr;    // date printed on the letters
    QDoubleSpinBox *SPNINCHTOP = nullptr;

    void ClientDataSet10NewRecord();
    void ClientDataSet10BeforePost();
    void TSaveBtnClick();
    // The four letter combos select their first entry.
    void SelectFirstComboItems();
    void FocusField(const QString &name);

private:
    TWorkspace &ws;
};
