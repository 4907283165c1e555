#include "app/QuikStart.h"

#include "platform/Dialogs.h"

#include <QEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextEdit>

namespace {

// First and last line of each page in the tips text.
constexpr struct {
    int first, last;
} kPages[] = {{0, 17}, {18, 26}, {27, 33}, {34, 38}, {39, 43}, {44, 47}};

}   // namespace

TQuikStart1::TQuikStart1(TWorkspace &workspace, QWidget *parent) : TTextPagesWindow(parent), ws(workspace)
{
    setObjectName("QuikStart1");
    setWindowTitle("Getting Started");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(646, 418);
    setMinimumSize(360, 200);

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    PrevBtn = new QPushButton("Back", ToolBar1);
    PrevBtn->setObjectName("PrevBtn");
    NextBtn = new QPushButton("Next", ToolBar1);
    NextBtn->setObjectName("NextBtn");
    CloseBtn = new QPushButton("Close", ToolBar1);
    CloseBtn->setObjectName("CloseBtn");

    Memo1 = MakeShownText("Memo1", "Tips");
    // The window's own size of text, above any style's.
    Memo1->setStyleSheet(QStringLiteral("QTextEdit { font-size: 16pt; }"));

    Memo2 = MakeHiddenText("Memo2", QStringLiteral(":/help/Tips.txt"));

    connect(PrevBtn, &QPushButton::clicked, this, [this] { Guarded([this] { PrevBtnClick(); }); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { Guarded([this] { NextBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { Guarded([this] { CloseBtnClick(); }); });
    PlaceControls();
}

void TQuikStart1::showEvent(QShowEvent *e)
{
    TTextPagesWindow::showEvent(e);
    // Every showing starts again at the first page; a restore from minimised does not.
    if (!e->spontaneous()) {
        wkIndex = 1;
        ShowTipPage(1);
    }
}

void TQuikStart1::ShowTipPage(int n)
{
    Memo1->setPlainText(n >= 1 && n <= PageCount ? Lines(Memo2, kPages[n - 1].first, kPages[n - 1].last) : QString());
}

void TQuikStart1::NextBtnClick()
{
    // The last page stays on the last page.
    if (wkIndex < PageCount)
        ++wkIndex;
    ShowTipPage(wkIndex);
}

void TQuikStart1::PrevBtnClick()
{
    if (wkIndex >= 2) {
        --wkIndex;
        ShowTipPage(wkIndex);
    }
}

void TQuikStart1::CloseBtnClick() { close(); }

// Tool bar 40 high with "Back" and "Next" at the left and "Close" at the right edge.
void TQuikStart1::PlaceControls()
{
    if (!Memo1)
        return;   // not built yet
    const int barH = 40;
    auto size = [](QPushButton *b) {
        const QSize hint = b->sizeHint();
        return QSize(qMax(85, hint.width()), qMax(25, hint.height()));
    };
    const QSize back = size(PrevBtn);
    const QSize next = size(NextBtn);
    const QSize close = size(CloseBtn);
    const int top = qMax(0, (barH - back.height()) / 2);
    ToolBar1->setGeometry(0, 0, width(), barH);
    PrevBtn->setGeometry(8, top, back.width(), back.height());
    NextBtn->setGeometry(8 + back.width() + 8, top, next.width(), next.height());
    CloseBtn->setGeometry(width() - close.width() - 8, top, close.width(), close.height());
    Memo1->setGeometry(0, barH, width(), qMax(0, height() - barH));
}
