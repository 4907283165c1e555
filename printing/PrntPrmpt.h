#pragma once
// Print window: one tab per print job (names and addresses, schedule, notes, form
// letters, labels), the field pickers of the three reports and the recipient lists.

#include "printing/Canvas.h"
#include "printing/PrintProgress.h"
#include "printing/ReportEngine.h"

#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPrinter;
class QPushButton;
class QTabWidget;
class QToolButton;
class TFieldPicker;
class TLabelSettings;
class TRecipientList;
class TWorkspace;

// What the print window uses of the main window beyond the shared state.
struct TPrintHost {
    std::function<QPrinter *()> Printer;       // the printer "Print Setup" set up (made when first asked)
    TLabelSettings *LabelSettings = nullptr;   // "Styles/Options" tab
};

class TPrntPrmpt1 : public QWidget {
    Q_OBJECT
public:
    TPrntPrmpt1(TWorkspace &workspace, QWidget *parent = nullptr);
    ~TPrntPrmpt1() override;

signals:
    void ResultShown(const QString &text);   // for the status bar's result line
    void HelpAsked();                        // the help window is wanted (FRMPRNT_FLG is set)

public:
    QTabWidget *TabControl1 = nullptr;
    QWidget *TabItem1 = nullptr;   // "Addresses"
    QWidget *TabItem2 = nullptr;   // "Schedules"
    QWidget *TabItem3 = nullptr;   // "Notes"
    QWidget *TabItem4 = nullptr;   // "Letters"
    QWidget *TabItem5 = nullptr;   // "Labels"
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *HelpBtn = nullptr;

    // The field pickers of the three reports: "Addresses", "Schedules" and "Notes".
    TFieldPicker &AddressFields() const { return *addresses; }
    TFieldPicker &ScheduleFields() const { return *schedules; }
    TFieldPicker &NoteFields() const { return *notes; }

    // "Addresses"
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *Edit1 = nullptr;   // "Print from Last Name:"
    QLineEdit *Edit2 = nullptr;   // "Print to Last Name:"
    QCheckBox *CHKXMASCRD = nullptr;
    QCheckBox *CHKXMASGFT = nullptr;
    QCheckBox *CHKBRTHCRD = nullptr;
    QCheckBox *CHKBRTHGFT = nullptr;
    // "Letters" and "Labels"
    QListView *ListBox7 = nullptr;
    TRecipientList *Recipients7 = nullptr;
    QWidget *Panel1 = nullptr;
    QCheckBox *CHKLTRALL = nullptr;
    QListView *ListBox8 = nullptr;
    TRecipientList *Recipients8 = nullptr;
    QWidget *Panel2 = nullptr;
    QCheckBox *CHKLBLALL = nullptr;

    // Chosen fields (field numbers in print order) and column headers by field number.
    QVector<int> ADDR_ARR;
    QVector<int> SCHD_ARR;
    QVector<int> NOTE_ARR;
    QStringList ADDRHDR_ARR;
    QStringList SCHDHDR_ARR;
    QStringList NOTEHDR_ARR;

    TReportEngine Engine;
    TPrintHost Host;
    // The canvas a job titled title draws on; by default the current printer, or a PDF file
    // in the data folder when the system has no printer.
    std::function<std::unique_ptr<TCanvas>(const QString &title)> MakeCanvas;
    // A job that lasts longer than this shows its progress; its window's events are
    // handled this often.
    int ProgressAfterMs = TPrintProgress::DefaultShowAfterMs;
    int ProgressStepMs = TPrintProgress::DefaultStepMs;
    // The job running now, if any.
    TPrintProgress *Job() const { return job; }

    // Handlers.
    void FormCreate();
    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();
    void CHKLTRALLChange();
    void CHKLBLALLChange();

    // The jobs, run by "Print" on their tab.
    void PrintAddressReport();
    void PrintScheduleReport();
    void PrintNotesReport();
    void PrintFormLetters();
    void PrintLabels();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // What a job did: the status line's text, and whether a document went out.
    struct TJobDone {
        QString text;
        bool printed = true;
    };
    // Runs a job on its canvas; the status line says what it printed and where the
    // document went, why nothing was printed, or that the user cancelled it.
    void RunJob(const QString &title, const std::function<TJobDone(TCanvas &)> &run);
    // A column report that printed records (nothing when none): the status line says its
    // pages, or nothing.
    void RunReport(const QString &title, const QString &nothing, const std::function<int(TCanvas &)> &report);
    TWorkspace &ws;
    TPrintProgress *job = nullptr;
    std::unique_ptr<TFieldPicker> addresses;
    std::unique_ptr<TFieldPicker> schedules;
    std::unique_ptr<TFieldPicker> notes;
};
