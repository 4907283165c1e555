#pragma once
// Help window: one of eleven topics, cut by fixed line ranges out of the hidden help text.
// Every request for help chooses the topic again from where it was asked: the page shown
// on the main window, or the window whose "Help" was pressed.

#include "app/TextPages.h"

#include <QPointer>

class QListWidget;
class QTabWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class TWorkspace;

class THelpWin1 : public TTextPagesWindow {
    Q_OBJECT
public:
    THelpWin1(TWorkspace &workspace, QWidget *parent = nullptr);

    QTextEdit *Memo1 = nullptr;        // the topic shown
    QPlainTextEdit *Memo2 = nullptr;   // the whole help text, hidden
    QWidget *Panel1 = nullptr;         // contents panel
    QListWidget *ListBox1 = nullptr;   // contents rows
    QWidget *ToolBar1 = nullptr;
    QPushButton *PreviousBtn = nullptr;
    QPushButton *NextBtn = nullptr;
    QPushButton *ContentBtn = nullptr;

    // The main window's pages: the topic follows the page shown. Set by the main window.
    QPointer<QTabWidget> Pages;

    // A request for help: shows the window (restored when minimised, raised when shown)
    // and chooses the topic of this request.
    void ShowRequested();

    void ShowHelpTopic(int n);
    void ShowContextHelp();
    void ListBox1ItemClick(int row);
    void NextBtnClick();
    void PreviousBtnClick();
    void ContentBtnClick();
    void Memo1DblClick();

    int Topic() const { return topic; }
    // The contents row highlighted, 0 to 9; 10 when none (topic 11).
    int RowIndex() const { return rowIndex; }
    int FontPointSize() const { return fontPt; }

    static constexpr int RowCount = 10;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void PlaceControls() override;

private:
    void FormShow();
    void SetRowIndex(int row);
    void ApplyTextLook();
    TWorkspace &ws;
    int rowIndex = 0;
    int topic = 0;
    int fontPt = 14;
};
