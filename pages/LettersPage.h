#pragma once
// "Letters" page: the letters grid, the bound fields of the current form letter,
// the letters record rules and the page's "Save".

#include "pages/Letter.h"
#include "pages/RecordPage.h"
#include "store/ClientTable.h"

#include <QByteArray>
#include <QWidget>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class DateEdit;
class TableGrid;
class TWorkspace;

class TLettersPage : public QWidget, public TRecordPage {
    Q_OBJECT
public:
    TLettersPage(TWorkspace &workspace, QWidget *parent = nullptr);

    TableGrid *StringGrid2 = nullptr;
    QSplitter *Splitter2 = nullptr;
    QLineEdit *Edit42 = nullptr;        // LetterName
    QLineEdit *Edit14 = nullptr;        // LetterDesc
    QPlainTextEdit *Memo2 = nullptr;    // LetterBody
    QLineEdit *Edit43 = nullptr;        // FrmLtrName
    QLineEdit *Edit44 = nullptr;        // FrmLtAName
    QLineEdit *Edit45 = nullptr;        // FrmLtrAddress
    QLineEdit *Edit47 = nullptr;        // FrmLtrCity
    QLineEdit *Edit46 = nullptr;        // FrmLtrState
    QLineEdit *Edit48 = nullptr;        // FrmLtrZip
    QLineEdit *Edit50 = nullptr;        // FrmLtrSingtre
    QComboBox *CMBSALTNFMT = nullptr;   // frmLtrSalFmt
    QComboBox *CMBGRTCLN = nullptr;     // FrmLtrGrt
    QComboBox *CMBSALPNC = nullptr;     // FrmLtrPunc
    QComboBox *CMBCLOSE = nullptr;      // FrmLtrClose
    DateEdit *DateEdit1x = nullptr;     // date printed on the letters
    QDoubleSpinBox *SPNINCHTOP = nullptr;

    // The letter as shown now: texts trimmed (the punctuation and the body as they are).
    TLetter CurrentLetter() const;

    // The return address: the contact the "Styles/Options" tab's CMBADDR chose, by its ID
    // (TShareListModel::TagRole); no ID, no change.
    void CMBADDRChange(const QVariant &contact);
    // Loads the letter body from a text file picked in the shared open dialog.
    void Memo2DblClick();
    // The letter body from a text file's bytes: UTF-8 or UTF-16 by byte-order mark, else
    // UTF-8 when valid, else Latin-1; lines end in "\n". Throws when the bytes are no text
    // or more than the body field holds.
    static QString LetterBodyText(const QByteArray &bytes);
    static QString ReadLetterBodyFile(const QString &path);

    void ClientDataSet10NewRecord();
    void ClientDataSet10BeforePost();
    // The toolbar's record commands on this page.
    TClientTable &Table() const override;
    void AddRecord() override;
    void EditRecord() override;
    void FocusFirstField() override;
    void TSaveBtnClick() override;
    // The four letter combos select their first entry.
    void SelectFirstComboItems();
    void FocusField(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<TRecordRules> rules;   // the page's record rules on its table
    TWorkspace &ws;
};
