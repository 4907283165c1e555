#pragma once
// Getting-started window: six pages of tips, cut by fixed line ranges out of the hidden
// tips text, one page at a time with "Back", "Next" and "Close".

#include "app/TextPages.h"

class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class TWorkspace;

class TQuikStart1 : public TTextPagesWindow {
    Q_OBJECT
public:
    TQuikStart1(TWorkspace &workspace, QWidget *parent = nullptr);

    QTextEdit *Memo1 = nullptr;        // the page shown
    QPlainTextEdit *Memo2 = nullptr;   // the whole tips text, hidden
    QWidget *ToolBar1 = nullptr;
    QPushButton *PrevBtn = nullptr;   // "Back"
    QPushButton *NextBtn = nullptr;
    QPushButton *CloseBtn = nullptr;

    static constexpr int PageCount = 6;

    void ShowTipPage(int n);
    void NextBtnClick();
    void PrevBtnClick();
    void CloseBtnClick();
    int WkIndex() const { return wkIndex; }

protected:
    void showEvent(QShowEvent *e) override;
    void PlaceControls() override;

private:
    TWorkspace &ws;
    int wkIndex = 1;
};
