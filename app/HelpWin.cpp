#include "app/HelpWin.h"

#include "pages/ContactsPage.h"
#include "pages/RecordPage.h"
#include "pages/Workspace.h"
#include "platform/Dialogs.h"
#include "platform/InstallSettings.h"
#include "platform/Shell.h"
#include "store/Rounding.h"

#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>

namespace {

// First and last line of each topic in the help text.
constexpr struct {
    int first, last;
} kTopics[] = {{0, 15},   {15, 22},   {22, 32},   {32, 40},   {40, 76},  {76, 87},
               {87, 104}, {104, 124}, {124, 135}, {124, 141}, {141, 146}};

const char *const kRows[] = {"Addresses", "Address Book",      "Schedule",     "Notes",  "Settings",
                             "Printing",  "Share Information", "Form Letters", "Labels", "About Larkdex"};

}   // namespace

THelpWin1::THelpWin1(TWorkspace &workspace, QWidget *parent) : TTextPagesWindow(parent), ws(workspace)
{
    setObjectName("HelpWin1");
    setWindowTitle("Information Manager Help");
    resize(466, 441);
    setMinimumSize(400, 240);

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    PreviousBtn = new QPushButton("Previous", ToolBar1);
    PreviousBtn->setObjectName("PreviousBtn");
    NextBtn = new QPushButton("Next", ToolBar1);
    NextBtn->setObjectName("NextBtn");
    ContentBtn = new QPushButton("Contents", ToolBar1);
    ContentBtn->setObjectName("ContentBtn");

    Memo1 = MakeShownText("Memo1", "Help");
    Memo1->viewport()->installEventFilter(this);
    Memo2 = MakeHiddenText("Memo2", QStringLiteral(":/help/HelpText.txt"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    ListBox1 = new QListWidget(Panel1);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setAccessibleName("Contents");
    for (const char *row : kRows)
        ListBox1->addItem(QString::fromLatin1(row));
    Panel1->setVisible(false);

    connect(PreviousBtn, &QPushButton::clicked, this, [this] { Guarded([this] { PreviousBtnClick(); }); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { Guarded([this] { NextBtnClick(); }); });
    connect(ContentBtn, &QPushButton::clicked, this, [this] { Guarded([this] { ContentBtnClick(); }); });
    connect(ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { Guarded([this, item] { ListBox1ItemClick(ListBox1->row(item)); }); });
    connect(ListBox1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { Guarded([this, item] { ListBox1ItemClick(ListBox1->row(item)); }); });

    // Created with the main window at its top-left corner, on the first row. The flags stay:
    // made on a request, the window shows the topic the request set.
    if (parent)
        move(parent->pos());
    SetRowIndex(0);
    ApplyTextLook();
    PlaceControls();
}

void THelpWin1::ShowRequested()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (isVisible())
        FormShow();
    else
        show();   // the show event chooses the topic
    raise();
    activateWindow();
}

void THelpWin1::showEvent(QShowEvent *e)
{
    TTextPagesWindow::showEvent(e);
    // A window restored from minimised keeps its topic; only a showing by code chooses again.
    if (!e->spontaneous())
        Guarded([this] { FormShow(); });
}

void THelpWin1::FormShow()
{
    // The window shows the program's style as it is: showing it changes no other window.
    ApplyTextLook();
    ShowContextHelp();
}

void THelpWin1::ShowHelpTopic(int n)
{
    Memo1->setUpdatesEnabled(false);
    Memo1->setPlainText(n >= 1 && n <= 11 ? Lines(Memo2, kTopics[n - 1].first, kTopics[n - 1].last) : QString());
    ApplyTextLook();
    Memo1->setUpdatesEnabled(true);
    topic = n;
    SetRowIndex(n - 1);
}

void THelpWin1::ShowContextHelp()
{
    SetRowIndex(0);
    int n = 1;
    QWidget *page = Pages ? Pages->currentWidget() : nullptr;
    if (const auto *record = dynamic_cast<const TRecordPage *>(page))
        n = record->HelpTopic();
    else if (page)
        n = 5;   // "Options"

    if (ws.FRMPRNT_FLG)
        n = 6;
    if (ws.FRMBOOK_FLG)
        n = 2;
    if (ws.FRMMEMO_FLG)
        n = 11;
    ws.FRMPRNT_FLG = ws.FRMBOOK_FLG = ws.FRMMEMO_FLG = false;
    ShowHelpTopic(n);
}

void THelpWin1::ListBox1ItemClick(int row)
{
    static constexpr int kTopicOfRow[RowCount] = {1, 2, 3, 4, 5, 6, 5, 8, 10, 7};
    if (row < 0 || row >= RowCount)
        return;
    ShowHelpTopic(kTopicOfRow[row]);
    if (row == RowCount - 1) {
        const QString address = installsettings::StorePage().trimmed();
        if (!address.isEmpty())
            shell::OpenUrl(QUrl(address, QUrl::StrictMode));   // a failure is ignored
    }
}

void THelpWin1::NextBtnClick()
{
    if (rowIndex != RowCount)
        ++rowIndex;
    ShowHelpTopic(rowIndex + 1);
}

void THelpWin1::PreviousBtnClick()
{
    if (rowIndex != 0)
        --rowIndex;
    ShowHelpTopic(rowIndex + 1);
}

void THelpWin1::ContentBtnClick()
{
    if (Panel1->isVisible()) {
        Panel1->setVisible(false);
        ContentBtn->setText("Contents");
    } else {
        ContentBtn->setText("Contents Off");
        Panel1->setVisible(true);
        Panel1->raise();
    }
    PlaceControls();
}

void THelpWin1::Memo1DblClick()
{
    ++fontPt;
    ApplyTextLook();
}

void THelpWin1::SetRowIndex(int row)
{
    rowIndex = qBound(0, row, RowCount);
    const QSignalBlocker block(ListBox1);
    if (rowIndex < RowCount) {
        ListBox1->setCurrentRow(rowIndex);
    } else {
        ListBox1->clearSelection();
        ListBox1->setCurrentRow(-1);
    }
}

// The text's size and colour are the window's own, so they hold under every style;
// the colour is that of the main window's last-name field.
void THelpWin1::ApplyTextLook()
{
    QColor colour = palette().color(QPalette::Text);
    if (ws.Contacts && ws.Contacts->Edit1) {
        ws.Contacts->Edit1->ensurePolished();
        colour = ws.Contacts->Edit1->palette().color(QPalette::Text);
    }
    Memo1->setStyleSheet(
        QStringLiteral("QTextEdit { font-size: %1pt; color: %2; }").arg(fontPt).arg(colour.name(QColor::HexRgb)));
}

bool THelpWin1::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Memo1->viewport() && e->type() == QEvent::MouseButtonDblClick)
        Guarded([this] { Memo1DblClick(); });
    return TTextPagesWindow::eventFilter(watched, e);
}

// Tool bar 40 high; the text fills the rest; "Next" in the middle, "Contents" at the right.
void THelpWin1::PlaceControls()
{
    if (!Memo1)
        return;   // not built yet
    const int w = width();
    const int barH = 40;
    auto size = [](QPushButton *b) {
        const QSize hint = b->sizeHint();
        return QSize(qMax(80, hint.width()), qMax(25, hint.height()));
    };
    // Room for the longer caption, so the button keeps its size when it changes.
    const QString caption = ContentBtn->text();
    ContentBtn->setText("Contents Off");
    const QSize contentSize = size(ContentBtn);
    ContentBtn->setText(caption);
    const QSize prevSize = size(PreviousBtn);
    const QSize nextSize = size(NextBtn);
    const int top = qMax(0, (barH - prevSize.height()) / 2);
    ToolBar1->setGeometry(0, 0, w, barH);
    PreviousBtn->setGeometry(8, top, prevSize.width(), prevSize.height());
    NextBtn->setGeometry(RoundHalfEven(w / 2.0) - RoundHalfEven(nextSize.width() / 2.0) - 9, top, nextSize.width(),
                         nextSize.height());
    ContentBtn->setGeometry(w - contentSize.width() - 30, top, contentSize.width(), contentSize.height());
    Memo1->setGeometry(0, barH, w, qMax(0, height() - barH));
    // Contents panel near the top-left corner, over the text; wide enough for its rows.
    const int listW = qMax(139, ListBox1->sizeHintForColumn(0) + 2 * ListBox1->frameWidth() + 24);
    const int listH =
        qMin(qMax(195, ListBox1->sizeHintForRow(0) * RowCount + 2 * ListBox1->frameWidth() + 4), qMax(60, height() - barH - 16));
    Panel1->setGeometry(8, barH + 8, listW, listH);
    ListBox1->setGeometry(0, 0, listW, listH);
}
