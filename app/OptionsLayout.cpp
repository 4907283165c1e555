// Places the controls of the "Options" page's tabs: the style list and the panels of the
// "Styles/Options" tab, the panels of the "Backup/Restore" tab. The widths follow the window;
// heights follow the letters of the style in use. Below its least size a tab scrolls.

#include "app/LarkdexM.h"

#include "pages/FormPanel.h"
#include "store/Rounding.h"

#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr int kMargin = 10;
constexpr int kListRows = 6;   // rows of style names; the names flow on in columns

}   // namespace

void TLark1::PlaceStylesTab()
{
    auto *panel = static_cast<TFormPanel *>(StylesPanel);
    const int T = panel->width();
    const int W = width();

    // The style list: the window's width less 95, inside the tab.
    const int rowH = qMax(ListBox1->sizeHintForRow(0), ListBox1->fontMetrics().height() + 2);
    const int listH = kListRows * rowH + 2 * ListBox1->frameWidth() + ListBox1->horizontalScrollBar()->sizeHint().height() + 4;
    const int listLeast = 200;
    const int listW = qMax(listLeast, qMin(W - 95, T - 2 * kMargin));
    ListBox1->setGeometry(kMargin, kMargin, listW, listH);
    const int top = kMargin + listH + kMargin;

    // Left column: the colour fields, then the general settings.
    const QSize colours = Panel8->sizeHint();
    const QSize general = Panel10->sizeHint();
    // A group box's size hint leaves its title out.
    const int titleW = Panel8->fontMetrics().horizontalAdvance(static_cast<QGroupBox *>(Panel8)->title()) + 24;
    const int leftW = std::max({colours.width(), general.width(), titleW});
    Panel8->setGeometry(kMargin, top, leftW, colours.height());
    Panel10->setGeometry(kMargin, top + colours.height() + kMargin, leftW, general.height());
    const int leftRight = kMargin + leftW;
    const int leftBottom = Panel10->y() + Panel10->height();

    // The label settings: left edge at the window's width less 660, kept right of the left
    // column and inside the tab; under the left column when the tab is too narrow for both.
    const QSize labels = Panel9->sizeHint();
    int x = qMin(W - 660, T - kMargin - labels.width());
    int y = top;
    if (x < leftRight + kMargin) {
        x = leftRight + kMargin;
        if (x + labels.width() + kMargin > T) {
            x = kMargin;
            y = leftBottom + kMargin;
        }
    }
    Panel9->setGeometry(x, y, labels.width(), labels.height());

    const int leastW = qMax(kMargin + listLeast, qMax(leftRight, kMargin + labels.width()) + kMargin);
    const int leastH = qMax(leftBottom, y + labels.height()) + kMargin;
    panel->SetLeastSize(QSize(leastW, leastH));
}

void TLark1::PlaceBackupTab()
{
    auto *panel = static_cast<TFormPanel *>(BackupPanel);
    const int T = panel->width();
    const int W = width();
    // Centred on the window: left := round(W / 2) - round(panel width / 2), inside the tab.
    auto centre = [&](QWidget *p, int w, int y, int h) {
        const int left = RoundHalfEven(W / 2.0) - RoundHalfEven(w / 2.0);
        p->setGeometry(qBound(kMargin, left, qMax(kMargin, T - kMargin - w)), y, w, h);
    };
    const QSize choice = Panel6->sizeHint();
    const int choiceW = qMax(choice.width(), 220);
    centre(Panel6, choiceW, 2 * kMargin, choice.height());
    // The result line may name the files it could not copy: it wraps within the panel.
    const int resultW = qMin(qMax(choiceW, 560), qMax(choiceW, T - 2 * kMargin));
    const int resultH = Panel7->layout() ? Panel7->layout()->heightForWidth(resultW) : -1;
    const int resultTop = Panel6->y() + Panel6->height() + kMargin;
    centre(Panel7, resultW, resultTop, qMax(resultH, Panel7->sizeHint().height()));
    panel->SetLeastSize(QSize(choiceW + 2 * kMargin, Panel7->y() + Panel7->height() + kMargin));
}
