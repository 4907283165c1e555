// The help window and the getting-started window of the real main window: topics by
// page and by asking window, contents, Next and Previous, the store page, text size,
// places on resize; tips pages and their bounds.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/AddrBook.h"
#include "app/HelpWin.h"
#include "app/QuikStart.h"
#include "app/TextView.h"
#include "printing/PrntPrmpt.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/SchedulePage.h"
#include "platform/InstallSettings.h"
#include "store/Rounding.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

using namespace mainfixture;

// Drives the help window and the getting-started window of a started main window, checking which
// topic each kind of request selects, the text each topic shows and how the navigation buttons
// move. init clears the recorded opened URLs, starts the case and the main window, creates the
// secondary windows and hides the getting-started window. cleanup stops the window and empties the
// store page setting before ending the case. The private helpers read the help window: Shown gives
// the lines Memo1 displays and Line gives one block of the whole text in Memo2. Cases compare the
// two to tell where in the whole text a topic starts.
class TestHelp : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void helpTextFollowsTheTopics();
    void topicByPage_data();
    void topicByPage();
    void topicByAskingWindow_data();
    void topicByAskingWindow();
    void requestWhileShownChoosesAgain();
    void contentsRows_data();
    void contentsRows();
    void nextAndPreviousStayInBounds();
    void storePageRow_data();
    void storePageRow();
    void doubleClickEnlargesText();
    void buttonsFollowTheWidth_data();
    void buttonsFollowTheWidth();
    void tipsPages();
    void tipsAtStartFollowTheOption();

private:
    // Reaches the help window through the main window, so it works only while w holds a started
    // window, between init and cleanup.
    THelpWin1 *help() const { return w->HelpWin1(); }
    // QString::split keeps empty parts, so an empty display still gives one empty entry and size()
    // is never zero.
    QStringList Shown() const { return help()->Memo1->toPlainText().split(QLatin1Char('\n')); }
    // Block n of Memo2's document, which holds the whole help text that the shown lines are
    // compared against.
    QString Line(int n) const { return help()->Memo2->document()->findBlockByNumber(n).text(); }
    std::unique_ptr<TLark1> w;
};

void TestHelp::init()
{
    // Cleared first so storePageRow compares against only the URLs opened in its own case.
    fixture::OpenedUrls().clear();
    BeginCase();
    w = Start();
    w->CreateSecondaryWindows();
    // Hidden so each case starts without the getting-started window on screen; tipsPages shows it
    // itself.
    w->QuikStart1()->hide();
}

void TestHelp::cleanup()
{
    Stop(w);
    // Empties the store page address again, so an address set by storePageRow does not reach the
    // next case.
    fixture::SetInstallSetting(installsettings::StorePageAddress, QString());
    EndCase();
}

// 151 lines; the blank lines where the topics meet; no other line is blank.
void TestHelp::helpTextFollowsTheTopics()
{
    QTextDocument *doc = help()->Memo2->document();
    QCOMPARE(doc->blockCount(), 151);
    // Topics after the first open on their separator: topicByPage expects the Schedule topic to
    // start with Line(22), which this list marks blank.
    const QList<int> blank{8, 15, 22, 32, 40, 76, 87, 104, 124, 141, 147, 148, 149, 150};
    for (int i = 0; i < 151; ++i)
        QVERIFY2(Line(i).trimmed().isEmpty() == blank.contains(i), qPrintable(QString::number(i)));
    // Memo2 stays hidden; only Memo1 is what the user sees.
    QVERIFY(!help()->Memo2->isVisible());
    QCOMPARE(help()->windowTitle(), QStringLiteral("Information Manager Help"));
}

void TestHelp::topicByPage_data()
{
    // topic counts from 1, and firstLine is the Memo2 block the shown text starts on, so Options,
    // topic 5, starts at 40 while Notes, topic 4, starts at 32.
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("topic");
    QTest::addColumn<int>("firstLine");
    // clang-format off
    QTest::newRow("Contacts") << "TabAddress" << 1 << 0;
    QTest::newRow("Schedule") << "TabSchedule" << 3 << 22;
    QTest::newRow("Notes") << "TabNotes" << 4 << 32;
    QTest::newRow("Letters") << "TabLetters" << 8 << 104;
    QTest::newRow("Options") << "TabOptions" << 5 << 40;
    // clang-format on
}

void TestHelp::topicByPage()
{
    QFETCH(QString, page);
    QFETCH(int, topic);
    QFETCH(int, firstLine);
    w->TabControl1->setCurrentWidget(fixture::Find<QWidget>(w.get(), page));
    // The tool bar's help button sets no window flag, so the current page alone decides.
    QTest::mouseClick(w->HelpBtn, Qt::LeftButton);
    QVERIFY(help()->isVisible());
    QCOMPARE(help()->Topic(), topic);
    QCOMPARE(Shown().first(), Line(firstLine));
    // Both the window's row index and the contents list's current row are the topic minus one
    // here, e.g. Letters, topic 8, gives row 7.
    QCOMPARE(help()->RowIndex(), topic - 1);
    QCOMPARE(help()->ListBox1->currentRow(), topic - 1);
}

void TestHelp::topicByAskingWindow_data()
{
    // Single names press a real window's help button; names joined by '+' set those flags on the
    // main window directly.
    QTest::addColumn<QString>("asker");
    QTest::addColumn<int>("topic");
    // clang-format off
    QTest::newRow("print window") << "print" << 6;
    QTest::newRow("address-book window") << "books" << 2;
    QTest::newRow("comments close-up") << "closeup" << 11;
    // With two flags the later one in the order print, books, memo decides: memo's 11 beats books'
    // 2, and books' 2 beats print's 6.
    QTest::newRow("address book and close-up flags") << "books+memo" << 11;
    QTest::newRow("print and address book flags") << "print+books" << 2;
    // clang-format on
}

// The asking window's flag wins over the page; the later flag over the earlier; every
// flag serves only its request, so the next help from the tool bar goes by page again.
void TestHelp::topicByAskingWindow()
{
    QFETCH(QString, asker);
    QFETCH(int, topic);
    // Notes gives topic 4, which equals no asker's topic, so a 4 in the first check would mean the
    // page won over the flag.
    w->TabControl1->setCurrentWidget(w->Notes);
    if (asker == "books") {
        w->AddrBook1()->show();
        fixture::Click(w->AddrBook1(), "HelpBtn");
    } else if (asker == "print") {
        w->PrntPrmpt1()->show();
        fixture::Click(w->PrntPrmpt1(), "HelpBtn");
        w->PrntPrmpt1()->hide();
    } else if (asker == "closeup") {
        w->TextVew1()->OpenFor(std::nullopt, QString());
        fixture::Click(w->TextVew1(), "HelpBtn");
    } else {
        // As the print window asks: its flag, then the help window.
        w->FRMPRNT_FLG = asker.contains("print");
        w->FRMBOOK_FLG = asker.contains("books");
        w->FRMMEMO_FLG = asker.contains("memo");
        w->ShowHelpWindow();
    }
    QVERIFY(help()->isVisible());
    QCOMPARE(help()->Topic(), topic);
    QVERIFY(!w->FRMPRNT_FLG && !w->FRMBOOK_FLG && !w->FRMMEMO_FLG);
    help()->close();
    QTest::mouseClick(w->HelpBtn, Qt::LeftButton);
    QCOMPARE(help()->Topic(), 4);
}

void TestHelp::requestWhileShownChoosesAgain()
{
    QTest::mouseClick(w->HelpBtn, Qt::LeftButton);
    QCOMPARE(help()->Topic(), 1);
    fixture::Click(help(), "NextBtn");
    // Two Next steps go from topic 1 to 3, away from what the page chose.
    fixture::Click(help(), "NextBtn");
    QCOMPARE(help()->Topic(), 3);
    // Restored from minimised by the user: the topic stays.
    help()->showMinimized();
    help()->showNormal();
    QCOMPARE(help()->Topic(), 3);
    // Asked again while shown: chosen again.
    w->TabControl1->setCurrentWidget(w->Letters);
    // A second request on the Letters page chooses from the page again, replacing the topic 3
    // reached by Next.
    QTest::mouseClick(w->HelpBtn, Qt::LeftButton);
    QCOMPARE(help()->Topic(), 8);
    // Asked while minimised: shown again, chosen again.
    help()->showMinimized();
    w->TabControl1->setCurrentWidget(w->Schedule);
    QTest::mouseClick(w->HelpBtn, Qt::LeftButton);
    QVERIFY(!help()->isMinimized());
    QCOMPARE(help()->Topic(), 3);
}

void TestHelp::contentsRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("topic");
    QTest::addColumn<int>("highlighted");
    // Rows map to topics out of order: rows 4 and 6 both give topic 5, row 8 gives 10 and row 9
    // gives 7; topics 9 and 11 have no row.
    const int topics[] = {1, 2, 3, 4, 5, 6, 5, 8, 10, 7};
    for (int r = 0; r < 10; ++r)
        QTest::addRow("row %d", r) << r << topics[r] << topics[r] - 1;
}

// The highlighted row follows the topic number, not the row clicked.
void TestHelp::contentsRows()
{
    QFETCH(int, row);
    QFETCH(int, topic);
    QFETCH(int, highlighted);
    w->ShowHelpWindow();
    // ContentBtn shows Panel1 with the list and changes its own label; the click at the end of the
    // case turns both back.
    fixture::Click(help(), "ContentBtn");
    QVERIFY(help()->Panel1->isVisible());
    QCOMPARE(help()->ContentBtn->text(), QStringLiteral("Contents Off"));
    QListWidget *list = help()->ListBox1;
    QCOMPARE(list->count(), 10);
    // Clicks the centre of the row's rectangle, so the click goes through the list's own handling
    // instead of a direct call of ListBox1ItemClick.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QCOMPARE(help()->Topic(), topic);
    QCOMPARE(list->currentRow(), highlighted);
    fixture::Click(help(), "ContentBtn");
    QVERIFY(!help()->Panel1->isVisible());
    QCOMPARE(help()->ContentBtn->text(), QStringLiteral("Contents"));
}

void TestHelp::nextAndPreviousStayInBounds()
{
    w->ShowHelpWindow();
    help()->ListBox1ItemClick(8);   // "Labels": topic 10
    QCOMPARE(help()->Topic(), 10);
    // Previous steps by topic number, so from 10 it reaches topic 9, which no contents row leads
    // to.
    fixture::Click(help(), "PreviousBtn");
    QCOMPARE(help()->Topic(), 9);
    QCOMPARE(Shown().size(), 12);   // lines 124 to 135, the first part only
    fixture::Click(help(), "NextBtn");
    fixture::Click(help(), "NextBtn");
    // From 9, two Next steps reach 11, the last topic; its row index 10 lies past the list's ten
    // rows, so nothing is selected.
    QCOMPARE(help()->Topic(), 11);
    QCOMPARE(help()->RowIndex(), 10);
    QVERIFY(help()->ListBox1->selectedItems().isEmpty());
    QCOMPARE(Shown().first(), Line(141));
    fixture::Click(help(), "NextBtn");
    QCOMPARE(help()->Topic(), 11);
    // Twelve steps back from 11 is two more than topic 1 needs, so the lower bound is pressed too.
    for (int i = 0; i < 12; ++i)
        fixture::Click(help(), "PreviousBtn");
    QCOMPARE(help()->Topic(), 1);
    QCOMPARE(help()->RowIndex(), 0);
}

void TestHelp::storePageRow_data()
{
    // With an empty address the row opens no page.
    QTest::addColumn<QString>("address");
    // clang-format off
    QTest::newRow("setting empty") << "";
    QTest::newRow("setting given") << "https://store.example.org/larkdex";
    // clang-format on
}

// "About Larkdex" shows its topic and opens the store page of the installation settings.
void TestHelp::storePageRow()
{
    QFETCH(QString, address);
    fixture::SetInstallSetting(installsettings::StorePageAddress, address);
    w->ShowHelpWindow();
    // Row 9 is topic 7, as in the contentsRows table.
    help()->ListBox1ItemClick(9);
    QCOMPARE(help()->Topic(), 7);
    QCOMPARE(fixture::OpenedUrls(), address.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(address)});
    // Row 4, topic 5, opens nothing more, so the count stays where the store row left it.
    help()->ListBox1ItemClick(4);
    QCOMPARE(fixture::OpenedUrls().size(), address.isEmpty() ? 0 : 1);
}

void TestHelp::doubleClickEnlargesText()
{
    w->ShowHelpWindow();
    // Starts at 14 points; each double-click adds one, so five give 19.
    QCOMPARE(help()->FontPointSize(), 14);
    for (int i = 0; i < 5; ++i)
        QTest::mouseDClick(help()->Memo1->viewport(), Qt::LeftButton);
    QCOMPARE(help()->FontPointSize(), 19);
    // The size reaches the display through Memo1's style sheet.
    QVERIFY(help()->Memo1->styleSheet().contains("font-size: 19pt"));
    help()->close();
    w->ShowHelpWindow();
    QCOMPARE(help()->FontPointSize(), 19);
}

void TestHelp::buttonsFollowTheWidth_data()
{
    QTest::addColumn<int>("width");
    // Odd and even widths put half the width on a .5 or not, exercising the half-even rounding
    // below.
    for (int wd : {466, 467, 501, 640, 1000})
        QTest::addRow("%d", wd) << wd;
}

void TestHelp::buttonsFollowTheWidth()
{
    QFETCH(int, width);
    w->ShowHelpWindow();
    help()->resize(width, 441);
    // Lets the resize and the layout it triggers run before positions are read.
    QApplication::processEvents();
    const int nw = help()->NextBtn->width();
    // Next sits centred less 9 pixels: at width 640 with a 75-wide button, 320 minus
    // RoundHalfEven(37.5) = 38, minus 9, gives 273. The width is read back rather than taken from
    // the data row.
    QCOMPARE(help()->NextBtn->x(), RoundHalfEven(help()->width() / 2.0) - RoundHalfEven(nw / 2.0) - 9);
    // Contents keeps its right edge 30 pixels in from the window's right edge.
    QCOMPARE(help()->ContentBtn->x(), help()->width() - help()->ContentBtn->width() - 30);
    QVERIFY(help()->PreviousBtn->geometry().right() < help()->NextBtn->x());
    QVERIFY(help()->NextBtn->geometry().right() < help()->ContentBtn->x());
}

// Back and Next stay within the six pages; every showing starts at page 1.
void TestHelp::tipsPages()
{
    TQuikStart1 *tips = w->QuikStart1();
    tips->show();
    QCOMPARE(tips->windowTitle(), QStringLiteral("Getting Started"));
    QVERIFY(tips->windowFlags() & Qt::WindowStaysOnTopHint);
    // Memo2 holds all 49 lines of the tips; Memo1 shows one page of them.
    QCOMPARE(tips->Memo2->document()->blockCount(), 49);
    auto first = [tips](int line) { return tips->Memo2->document()->findBlockByNumber(line).text(); };
    auto shown = [tips] { return tips->Memo1->toPlainText().split(QLatin1Char('\n')); };
    QCOMPARE(tips->WkIndex(), 1);
    // Page 1 shows 18 lines, as many as lie before page 2's first line at 18.
    QCOMPARE(shown().size(), 18);
    fixture::Click(tips, "PrevBtn");
    QCOMPARE(tips->WkIndex(), 1);
    QCOMPARE(shown().first(), first(0));
    // First Memo2 line of each page, indexed by page minus one.
    const int firstLines[] = {0, 18, 27, 34, 39, 44};
    for (int page = 2; page <= 6; ++page) {
        fixture::Click(tips, "NextBtn");
        QCOMPARE(tips->WkIndex(), page);
        QCOMPARE(shown().first(), first(firstLines[page - 1]));
    }
    QCOMPARE(shown().size(), 4);
    fixture::Click(tips, "NextBtn");
    QCOMPARE(tips->WkIndex(), 6);
    QCOMPARE(shown().first(), first(44));
    fixture::Click(tips, "PrevBtn");
    fixture::Click(tips, "PrevBtn");
    QCOMPARE(tips->WkIndex(), 4);
    fixture::Click(tips, "PrevBtn");
    QCOMPARE(tips->WkIndex(), 3);
    // Close hides the window; the next show starts again at page 1, not the page 3 it was on.
    fixture::Click(tips, "CloseBtn");
    QVERIFY(!tips->isVisible());
    tips->show();
    QCOMPARE(tips->WkIndex(), 1);
    QCOMPARE(shown().first(), first(0));
}

// Shown at start while the option is on, and not once it is off.
void TestHelp::tipsAtStartFollowTheOption()
{
    // The case's own window is stopped so each pass can start windows of its own.
    Stop(w);
    for (const bool on : {true, false}) {
        {
            // The option is set in a first started window that Stop ends; the next window must
            // find the setting kept.
            auto first = Start();
            first->CHKQCKSTRT->setChecked(on);
            Stop(first);
        }
        // A new main window is built and shown directly rather than through Start; its
        // getting-started window appears only when the option was on.
        auto next = std::make_unique<TLark1>();
        next->CreateSecondaryWindows();
        next->show();
        QCOMPARE(next->QuikStart1()->isVisible(), on);
        Stop(next);
    }
    // A started window is put back so cleanup has one to stop.
    w = Start();
    w->CreateSecondaryWindows();
}

LARKDEX_TEST_MAIN(TestHelp)
#include "tst_help.moc"
