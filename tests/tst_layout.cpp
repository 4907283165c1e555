// The main window's layout at the start size, the minimum, a wide and a tall size, with
// and without a style of large letters: on every page and tab no visible control overlaps
// another, sticks out of its place or has its text cut (tests/fixture/LayoutCheck.h).

#include "fixture/Fixture.h"
#include "fixture/LayoutCheck.h"
#include "fixture/MainWindowFixture.h"

#include "app/HelpWin.h"
#include "app/QuikStart.h"
#include "pages/ContactsPage.h"
#include "pages/NotesPage.h"
#include "pages/SharePage.h"
#include "store/Rounding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include "pages/PictureControl.h"
#include "platform/DateEdit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

using namespace mainfixture;

class TestLayout : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void checkerFindsFaults();
    void everyPageAtEverySize_data();
    void everyPageAtEverySize();
    void contactPanelFollowsItsSize_data();
    void contactPanelFollowsItsSize();
    void contactSplitterMovesOnlyTheContactPanel();
    void pagesFollowTheWindow_data();
    void pagesFollowTheWindow();
    void smallWindows_data();
    void smallWindows();
    void smallWindowsOpenWholeOnSmallScreens_data();
    void smallWindowsOpenWholeOnSmallScreens();

private:
};

void TestLayout::init()
{
    qApp->setStyleSheet(QString());
    BeginCase();
    QVERIFY(QDir().mkpath(folder->File("Styles")));
}

void TestLayout::cleanup()
{
    qApp->setStyleSheet(QString());
    EndCase();
}

// The checker itself: a small window with one fault of each kind, and nothing else.
void TestLayout::checkerFindsFaults()
{
    QWidget window;
    window.setObjectName("Window");
    window.resize(300, 200);
    auto *a = new QLineEdit(&window);
    a->setObjectName("A");
    a->setGeometry(10, 10, 100, 24);
    auto *b = new QLineEdit(&window);
    b->setObjectName("B");
    b->setGeometry(100, 20, 100, 24);   // overlaps A
    auto *c = new QLabel("A caption much longer than its place", &window);
    c->setObjectName("C");
    c->setGeometry(10, 60, 40, 20);   // text cut
    auto *d = new QLineEdit(&window);
    d->setObjectName("D");
    d->setGeometry(250, 150, 100, 24);   // sticks out
    auto *tabs = new QTabWidget(&window);
    tabs->setGeometry(10, 90, 200, 50);
    auto *page = new QWidget;
    page->setObjectName("Page2");
    auto *e = new QLineEdit(page);
    e->setObjectName("E");
    e->setGeometry(0, 0, 100, 8);   // too low for its text, on the second tab
    tabs->addTab(new QWidget, "one");
    tabs->addTab(page, "two");
    auto *hidden = new QLineEdit(&window);
    hidden->setGeometry(10, 10, 100, 24);   // on top of A, but hidden
    hidden->hide();
    window.show();
    const QStringList found = layoutcheck::LayoutProblemsOnEveryTab(&window);
    QCOMPARE(found.size(), 4);
    QVERIFY2(found[0].contains("A (10,10 100x24) overlaps B"), qPrintable(found.join('\n')));
    QVERIFY2(found[1].contains("C (10,60 40x20) is cut"), qPrintable(found.join('\n')));
    QVERIFY2(found[2].contains("D (250,150 100x24) sticks out of Window"), qPrintable(found.join('\n')));
    QVERIFY2(found[3].startsWith("two: ") && found[3].contains("Page2/E") && found[3].contains("is cut"),
             qPrintable(found.join('\n')));
    QCOMPARE(tabs->currentIndex(), 0);
}

void TestLayout::everyPageAtEverySize_data()
{
    QTest::addColumn<QString>("style");    // empty: no style file
    QTest::addColumn<QString>("screen");   // the window is moved onto it and fitted to it
    QTest::addColumn<QSize>("size");       // empty: the window's minimum; 0 x 0: as fitted
    for (const char *style : {"", "Light", "BlackLarge"}) {
        const QString s = QString::fromLatin1(style);
        const QString tag = s.isEmpty() ? QStringLiteral("no style") : s;
        QTest::addRow("%s, start size", qPrintable(tag)) << s << "big" << QSize(985, 788);
        QTest::addRow("%s, minimum", qPrintable(tag)) << s << "big" << QSize();
        QTest::addRow("%s, wide", qPrintable(tag)) << s << "big" << QSize(1600, 820);
        QTest::addRow("%s, tall", qPrintable(tag)) << s << "big" << QSize(1000, 1150);
        // Screens of 800 x 600 and 1366 x 768.
        for (const char *screen : {"small", "laptop"}) {
            QTest::addRow("%s, %s screen", qPrintable(tag), screen) << s << screen << QSize(0, 0);
            QTest::addRow("%s, minimum on the %s screen", qPrintable(tag), screen) << s << screen << QSize();
        }
    }
}

void TestLayout::everyPageAtEverySize()
{
    QFETCH(QString, style);
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    if (!style.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(LARKDEX_STYLES "/") + style + ".Style", folder->File("Styles/" + style + ".Style")));
    auto w = Start();
    if (!style.isEmpty()) {
        QListWidgetItem *item = w->ListBox1->findItems(style, Qt::MatchExactly).value(0);
        QVERIFY(item);
        w->ListBox1ItemClick(item);
        QVERIFY(!qApp->styleSheet().isEmpty());
    }
    QScreen *on = fixture::ScreenNamed(screen);
    QVERIFY2(on, qPrintable(screen));
    if (on != QGuiApplication::primaryScreen()) {
        w->move(on->geometry().topLeft() + QPoint(10, 10));
        w->FitToScreen();
        QApplication::processEvents();
        QVERIFY(on->availableGeometry().contains(w->frameGeometry()));
    }
    if (size.isEmpty() || !size.isNull())
        w->resize(size.isEmpty() ? w->minimumSize() : size);
    QApplication::processEvents();
    // Every tab and the status bar stay on the screen.
    QVERIFY(w->minimumWidth() <= on->availableGeometry().width());
    QVERIFY(w->minimumHeight() <= on->availableGeometry().height());
    const QStringList problems = layoutcheck::LayoutProblemsOnEveryTab(w.get());
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("at %1x%2:\n").arg(w->width()).arg(w->height()) + problems.join(QLatin1Char('\n'))));
    Stop(w);
}

void TestLayout::contactPanelFollowsItsSize_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("gridWidth");
    QTest::newRow("start size") << QSize(985, 788) << 300;
    QTest::newRow("odd panel width") << QSize(1201, 1000) << 400;
    QTest::newRow("even panel width") << QSize(1600, 900) << 531;
}

// Widths and offsets of the contacts panel's controls, with M rounded half to even.
void TestLayout::contactPanelFollowsItsSize()
{
    QFETCH(QSize, window);
    QFETCH(int, gridWidth);
    auto w = Start();
    w->resize(window);
    w->Contacts->Splitter1->setSizes({gridWidth, window.width()});
    QApplication::processEvents();
    TContactsPage *c = w->Contacts;
    const int W = c->Panel1->width(), H = c->Panel1->height();
    const int M = RoundHalfEven((W - 185) / 2.0);
    auto right = [](const QWidget *x) { return x->x() + x->width(); };
    auto bottom = [](const QWidget *x) { return x->y() + x->height(); };
    QCOMPARE(c->Edit1->width(), W - 256);
    QCOMPARE(c->CMBSALT->x(), right(c->Edit1) + 3);
    QCOMPARE(c->Edit2->width(), W - 256);
    QCOMPARE(c->CMBTYPE->x(), right(c->Edit2) + 3);
    QCOMPARE(c->Edit52->x(), right(c->Edit3) + 1);
    QCOMPARE(c->Edit4->width(), W - 180);
    QCOMPARE(c->Edit33->width(), W - 180);
    QCOMPARE(c->Edit5->width(), W - 256);
    QCOMPARE(c->Edit6->width(), M);
    QCOMPARE(c->Edit7->width(), M);
    QCOMPARE(c->Edit7->x(), right(c->Edit6) + 5);
    QCOMPARE(c->Edit9->x(), c->Edit8->x() + M + 5);
    QCOMPARE(c->Edit11->x(), c->Edit10->x() + M + 5);
    QCOMPARE(c->Edit51->width(), W - 180);
    QCOMPARE(c->Memo1->width(), W - 306);
    QCOMPARE(c->Memo1->height(), H - 580);
    QCOMPARE(c->Label16->x(), right(c->Memo1) + 3);
    QCOMPARE(c->DateEdit1->x(), right(c->Memo1) + 3);
    QCOMPARE(c->CHKBRTHCRD->y(), bottom(c->Memo1) + 43);
    QCOMPARE(c->CHKBRTHGFT->y(), bottom(c->Memo1) + 43);
    QCOMPARE(c->CHKXMASCRD->y(), bottom(c->CHKBRTHCRD) + 14);
    QCOMPARE(c->ImageControl1->y(), bottom(c->CHKBRTHCRD) + 14);
    QCOMPARE(c->ImageControl1->x(), W - 220);
    QCOMPARE(c->OpenBtn->x(), c->ImageControl1->x() + 14);
    QCOMPARE(c->ViewPhotoBtn->x(), right(c->ImageControl1) - 80);
    QCOMPARE(c->OpenBtn->y(), bottom(c->ImageControl1) + 22);
    QCOMPARE(c->Label10->y(), bottom(c->CHKXMASGFT) + 30);
    // The photo's own resize puts its buttons 5 below it.
    c->ImageControl1->setVisible(true);
    c->ImageControl1->resize(c->ImageControl1->width() + 1, c->ImageControl1->height());
    QCOMPARE(c->OpenBtn->y(), bottom(c->ImageControl1) + 5);
    QCOMPARE(c->ViewPhotoBtn->y(), bottom(c->ImageControl1) + 5);
    Stop(w);
}

// The splitter re-lays out only the contacts panel; the panel's controls stay apart at
// every place the splitter can take.
void TestLayout::contactSplitterMovesOnlyTheContactPanel()
{
    auto w = Start();
    QSplitter *splitter = w->Contacts->Splitter1;
    const QRect notesMemo = w->Notes->Memo3->geometry();
    for (const int gridWidth : {0, 200, 10000}) {
        splitter->setSizes({gridWidth, splitter->width()});
        QApplication::processEvents();
        const QStringList problems = layoutcheck::LayoutProblems(w.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(w->Contacts->Edit4->width(), w->Contacts->Panel1->width() - 180);
    }
    QCOMPARE(w->Notes->Memo3->geometry(), notesMemo);
    Stop(w);
}

void TestLayout::pagesFollowTheWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("start size") << QSize(985, 788);
    QTest::newRow("odd width") << QSize(1201, 900);
    QTest::newRow("wide") << QSize(1600, 1000);
}

// The notes panel, the style list, the label settings and the backup panels follow the
// window's size by their layout rules (halves rounded to even).
void TestLayout::pagesFollowTheWindow()
{
    QFETCH(QSize, window);
    auto w = Start();
    w->resize(window);
    // Each page and tab shown once, as the user would.
    w->TabControl1->setCurrentWidget(w->Notes);
    QApplication::processEvents();
    w->TabControl1->setCurrentWidget(w->TabOptions);
    for (QWidget *tab : {w->TabItem1, static_cast<QWidget *>(w->Share), w->TabItem4}) {
        w->TabControl2->setCurrentWidget(tab);
        QApplication::processEvents();
    }
    const int W = w->width();
    auto bottom = [](const QWidget *x) { return x->y() + x->height(); };

    TNotesPage *n = w->Notes;
    const int P = n->Panel2->width();
    QCOMPARE(n->Panel2->height(), 450);
    QCOMPARE(n->Edit12->width(), P - 145);
    QCOMPARE(n->Edit13->width(), P - 145);
    QCOMPARE(n->Memo3->width(), P - 145);
    QCOMPARE(n->Memo3->height(), 210);
    for (QLineEdit *e : {n->Edit19, n->Edit20, n->Edit21})
        QCOMPARE(e->width(), P - 65);
    QCOMPARE(n->Edit19->y(), bottom(n->Memo3) + 9);
    QCOMPARE(n->Edit20->y(), bottom(n->Edit19) + 9);
    QCOMPARE(n->Edit21->y(), bottom(n->Edit20) + 9);
    QCOMPARE(n->Label12->y(), bottom(n->Edit21) + 9);

    QCOMPARE(w->ListBox1->width(), W - 95);
    QCOMPARE(w->Panel9->x(), W - 660);
    // The contacts list is at most the window's height less 200 high: the event list under it
    // keeps five rows in sight.
    QVERIFY(w->Share->TreeView1->height() <= w->height() - 200);
    QVERIFY(w->Share->CloudListView1->viewport()->height() >= 5 * 21);
    QVERIFY(w->Share->CloudListView1->width() <= W - 10);
    for (QWidget *panel : {w->Panel6, w->Panel7})
        QCOMPARE(panel->x(), RoundHalfEven(W / 2.0) - RoundHalfEven(panel->width() / 2.0));
    Stop(w);
}

void TestLayout::smallWindows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("style");   // empty: no style file
    QTest::addColumn<QSize>("size");
    // The style files differ in their colours and, for the "Large" ones, in the size of the
    // letters: one of each kind stands for all.
    for (const char *style : {"", "Light", "BlackLarge"}) {
        const char *tag = *style ? style : "no style";
        for (const char *win : {"HelpWin1", "QuikStart1", "AddrBook1", "TextVew1", "PhotoFm1", "SelColor1", "PrntPrmpt1"}) {
            QTest::addRow("%s, %s, start size", win, tag) << win << style << QSize();
            QTest::addRow("%s, %s, minimum", win, tag) << win << style << QSize(1, 1);
            QTest::addRow("%s, %s, large", win, tag) << win << style << QSize(1400, 900);
        }
    }
}

void TestLayout::smallWindows()
{
    QFETCH(QString, window);
    QFETCH(QString, style);
    QFETCH(QSize, size);
    if (!style.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(LARKDEX_STYLES "/") + style + ".Style", folder->File("Styles/" + style + ".Style")));
    auto w = Start();
    w->CreateSecondaryWindows();
    if (!style.isEmpty()) {
        w->ListBox1ItemClick(w->ListBox1->findItems(style, Qt::MatchExactly).value(0));
        QVERIFY(!qApp->styleSheet().isEmpty());
    }
    auto *win = mainfixture::SecondaryWindow(*w, window);
    QVERIFY(win);
    if (win == w->HelpWin1())
        w->ShowHelpWindow();
    else
        win->show();
    if (size.isValid())
        win->resize(size.expandedTo(win->minimumSize()));
    QApplication::processEvents();
    const QStringList problems = layoutcheck::LayoutProblemsOnEveryTab(win);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    win->hide();
    Stop(w);
}

void TestLayout::smallWindowsOpenWholeOnSmallScreens_data()
{
    QTest::addColumn<QString>("style");   // empty: no style file
    QTest::addColumn<QString>("screen");
    for (const char *style : {"", "Light", "BlackLarge"})
        for (const char *screen : {"small", "laptop"})
            QTest::addRow("%s, %s screen", *style ? style : "no style", screen) << style << screen;
}

// With the main window on an 800 x 600 or a 1366 x 768 screen, every small window opens
// whole on that screen with all its controls, the first time and again after it was moved
// off the screen.
void TestLayout::smallWindowsOpenWholeOnSmallScreens()
{
    QFETCH(QString, style);
    QFETCH(QString, screen);
    if (!style.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(LARKDEX_STYLES "/") + style + ".Style", folder->File("Styles/" + style + ".Style")));
    QScreen *on = fixture::ScreenNamed(screen);
    QVERIFY(on);
    const QRect avail = on->availableGeometry();
    // The window is placed on its screen before the small windows are made, as at start.
    auto w = Start();
    w->move(avail.topLeft() + QPoint(10, 10));
    w->FitToScreen();
    QApplication::processEvents();
    QVERIFY(avail.contains(w->frameGeometry()));
    w->CreateSecondaryWindows();
    if (!style.isEmpty())
        w->ListBox1ItemClick(w->ListBox1->findItems(style, Qt::MatchExactly).value(0));
    for (const char *name : {"HelpWin1", "QuikStart1", "AddrBook1", "TextVew1", "PhotoFm1", "SelColor1", "PrntPrmpt1"}) {
        auto *win = mainfixture::SecondaryWindow(*w, name);
        QVERIFY2(win, name);
        for (int showing = 0; showing < 2; ++showing) {
            if (win == w->HelpWin1())
                w->ShowHelpWindow();
            else
                win->show();
            QApplication::processEvents();
            const QString where = QStringLiteral("%1, showing %2").arg(name).arg(showing + 1);
            const QRect frame = win->frameGeometry();
            QVERIFY2(avail.contains(frame),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                    .arg(where)
                                    .arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height())));
            const QStringList problems = layoutcheck::LayoutProblemsOnEveryTab(win);
            QVERIFY2(problems.isEmpty(), qPrintable(where + ":\n" + problems.join(QLatin1Char('\n'))));
            win->hide();
            win->move(avail.left() + 20, avail.bottom() - 60);   // mostly below it
        }
    }
    Stop(w);
}

LARKDEX_TEST_MAIN(TestLayout)
#include "tst_layout.moc"
