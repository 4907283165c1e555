// The report engine and the name-and-address report: the page header, page breaks, the
// values as printed, the last-name range, the card and gift boxes, a failing job, and one
// report printed to PDF through the print window.

#include "fixture/Fixture.h"
#include "fixture/PrintFixture.h"
#include "fixture/RecordingCanvas.h"
#include "fixture/MainWindowFixture.h"

#include "pages/NotesPage.h"
#include "printing/PrntPrmpt.h"
#include "printing/ReportEngine.h"
#include "store/DateText.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

using namespace mainfixture;
using fixture::RecordingCanvas;

namespace {

// Drives the report engine directly and through the print window's Addresses, Schedule and Notes
// tabs. It checks header placement, row layout, page breaks, filtering, failing jobs and PDF
// output. Header tests build a TReportEngine and RecordingCanvas by hand with an 8.3 by 10.8 inch
// page. Report tests call StartWith, which writes the contacts, starts the window, fixes the
// engine's clock to kNow and routes every job to the canvas member. Rows reads a page's texts
// below the dashed rule that closes the header, so checks see only report rows. Positions are in
// canvas units where 0.84 inch shows as 84.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// Builds a contact row from extra fields plus a last name. The last name always overrides any
// LastName in more.
QVariantMap Contact(const QString &last, const QVariantMap &more = {})
{
    QVariantMap row = more;
    row.insert(QStringLiteral("LastName"), last);
    return row;
}

// Names run prefix01 up to prefixNN, zero-padded to two digits, so they sort in number order up to
// 99.
QList<QVariantMap> Numbered(const QString &prefix, int n, const QVariantMap &more = {})
{
    QList<QVariantMap> rows;
    for (int i = 1; i <= n; ++i)
        rows << Contact(prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), more);
    return rows;
}

// Drops placement and keeps only the strings, for checks that care only about which contacts
// printed and in what order.
QStringList Texts(const QList<RecordingCanvas::Text> &texts)
{
    QStringList out;
    for (const auto &t : texts)
        out << t.text;
    return out;
}

}   // namespace

// init gives each case a new heap canvas, and StartWith binds the print window's factory to
// whichever canvas the member holds when a job starts.
class TestPrintReports : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void headerLayout_data();
    void headerLayout();
    void headerLinesWrap_data();
    void headerLinesWrap();
    void pageBreakRow_data();
    void pageBreakRow();
    void valuesAsPrinted();
    void lastNameRange_data();
    void lastNameRange();
    void defaultRangePrintsEveryone();
    void cardAndGiftBoxes_data();
    void cardAndGiftBoxes();
    void skippedContactsStartNoPage();
    void failedJobRestoresTheTable();
    void multiplierIsTakenAtEveryJob();
    void reportToPdfEndToEnd();
    void failedPdfLeavesTheOlderFile();
    void secondPdfOfTheSameTitle();
    void scheduleReportRows();
    void notesReportLines();
    void longNoteGoesOnOnTheNextPage();

private:
    void StartWith(const QList<QVariantMap> &contacts);
    void Choose(const QStringList &fields);
    // Prints the "Addresses" tab onto the recording canvas.
    void PrintAddresses();
    // The rows' texts of one page (below the header rule).
    QList<RecordingCanvas::Text> Rows(int page) const;
    std::unique_ptr<TLark1> w;
    TPrntPrmpt1 *p = nullptr;
    // Held through a pointer so a case can swap in a canvas of another page size or a fresh one;
    // the factory dereferences it per job.
    std::unique_ptr<RecordingCanvas> canvas;
};

void TestPrintReports::init()
{
    BeginCase();
    // A new canvas per case, with the default page size unless a case replaces it before
    // StartWith.
    canvas = std::make_unique<RecordingCanvas>();
}

void TestPrintReports::cleanup()
{
    Stop(w);
    p = nullptr;
    EndCase();
}

void TestPrintReports::StartWith(const QList<QVariantMap> &contacts)
{
    fixture::WriteContacts(folder->File(layouts::AddressFile), contacts);
    w = Start();
    w->CreateSecondaryWindows();
    p = w->PrntPrmpt1();
    // Fixes the date and time every report header prints.
    p->Engine.Clock = [] { return kNow; };
    // Dereferences the member each time a job asks for a canvas, so a canvas replaced in the
    // middle of a case still gets the next job.
    p->MakeCanvas = [this](const QString &) { return std::make_unique<fixture::CanvasRef>(*canvas); };
    p->show();
}

void TestPrintReports::Choose(const QStringList &fields)
{
    fixture::ChooseFields(p->AddressFields(), fields);
    // Confirms every requested field reached the chosen list, so a misspelt field name fails here
    // and not in the layout checks.
    QCOMPARE(p->AddressFields().Chosen->count(), fields.size());
}

void TestPrintReports::PrintAddresses()
{
    p->TabControl1->setCurrentWidget(p->TabItem1);
    fixture::Click(p, "OKBtn");
}

QList<RecordingCanvas::Text> TestPrintReports::Rows(int page) const
{
    QList<RecordingCanvas::Text> out;
    // Stays -1 until the dashed rule is seen. Texts before it, the header, are skipped, and every
    // later text on the page counts as a row.
    int rule = -1;
    for (const auto &t : canvas->OnPage(page)) {
        // Takes the last rule's y, but only texts after the first rule are collected.
        if (t.text.startsWith(QLatin1String("-----")))
            rule = t.y;
        else if (rule >= 0)
            out << t;
    }
    return out;
}

// ---- the engine's page header ----

void TestPrintReports::headerLayout_data()
{
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("titlePlaced");   // text@x
    QTest::addColumn<int>("timeY");
    QTest::addColumn<int>("pageNumberX");
    QTest::addColumn<int>("headersY");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("ruleY");
    QTest::addColumn<int>("dashes");
    QTest::addColumn<TInch>("printY");
    const QString title = QStringLiteral("Name and Address Report");
    // 0.15 of the font size a character: the title 179 wide, centred; 103 dashes fill the
    // rule's line from x 20 to the page's edge.
    QTest::newRow("x4") << 4 << title << title + "@326" << 32 << 780 << 58
                        << QStringList{"ID", "Last Name", "First Name", "Middle Name", "Salutation"} << 64 << 103 << 0.64_in;
    // Taller letters: the time line moves down to stay clear of the date line, the headers
    // and the rule below it; "Page No" pushes its number right; headers that would run into
    // the next column end in "…".
    QTest::newRow("x7") << 7 << title << title + "@258" << 41 << 785 << 62
                        << QStringList{"ID", "Last Na\u2026", "First N\u2026", "Middle\u2026", "Salutat\u2026"} << 72 << 59
                        << 0.725_in;
    // A title wider than the page is cut to it, and centred.
    QTest::newRow("long title") << 4 << QString(title + ", ").repeated(5) << QString(title + ", ").repeated(4) + "Name\u2026@6"
                                << 32 << 780 << 58 << QStringList{"ID", "Last Name", "First Name", "Middle Name", "Salutation"}
                                << 64 << 103 << 0.64_in;
}

void TestPrintReports::headerLayout()
{
    QFETCH(int, multiplier);
    QFETCH(QString, title);
    QFETCH(QString, titlePlaced);
    QFETCH(int, timeY);
    QFETCH(int, pageNumberX);
    QFETCH(int, headersY);
    QFETCH(QStringList, headers);
    QFETCH(int, ruleY);
    QFETCH(int, dashes);
    QFETCH(TInch, printY);
    TReportEngine e;
    // The multiplier scales both header sizes: small texts use 10 times it and the title, column
    // headers and rule use 13 times it.
    e.MULTPLYFONT = multiplier;
    e.Clock = [] { return kNow; };
    e.Headers = {"ID", "Last Name", "First Name", "Middle Name", "Salutation"};
    // Column headers start at x 40 and step 1.35 inch, which gives 40, 175, 310, 445 and 580.
    e.HeaderStep = 1.35_in;
    RecordingCanvas c;
    // Page width 8.3 inch, which is 830 units, the right edge every text must stay within.
    e.BeginJob(c, 8.3_in, 10.8_in, title);
    e.PrintPageHeader();
    const int small = 10 * multiplier, big = 13 * multiplier;
    // Expected drawing order: the date and time pairs, the page number pair, the title, the five
    // headers, then the rule.
    const QList<RecordingCanvas::Text> expected{
        {1, 30, 20, small, "Date"},
        {1, 90, 20, small, datetext::DateToText(kNow.date())},
        {1, 30, timeY, small, "Time"},
        {1, 90, timeY, small, datetext::TimeToText(kNow.time())},
        {1, 701, 20, small, "Page No"},
        {1, pageNumberX, 20, small, "1"},
        {1, titlePlaced.section('@', 1).toInt(), 20, big, titlePlaced.section('@', 0, 0)},
        {1, 40, headersY, big, headers[0]},
        {1, 175, headersY, big, headers[1]},
        {1, 310, headersY, big, headers[2]},
        {1, 445, headersY, big, headers[3]},
        {1, 580, headersY, big, headers[4]},
        {1, 20, ruleY, big, QString(dashes, QLatin1Char('-'))},
    };
    QCOMPARE(c.texts.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const auto &a = c.texts[i], &b = expected[i];
        QVERIFY2(a.x == b.x && a.y == b.y && a.size == b.size && a.text == b.text,
                 qPrintable(QStringLiteral("%1: %2 at %3,%4 size %5").arg(i).arg(a.text).arg(a.x).arg(a.y).arg(a.size)));
        // Nothing runs off the page or into its neighbour on the line.
        QVERIFY2(a.Box().right() <= 830, qPrintable(a.text));
        // Only neighbours on the same line to the right are checked, so a header running into the
        // next column fails here.
        if (i + 1 < expected.size() && c.texts[i + 1].y == a.y && c.texts[i + 1].x > a.x)
            QVERIFY2(a.Box().right() <= c.texts[i + 1].x, qPrintable(a.text));
    }
    // PRINT_Y is where the first row will go. PAGENO has already moved on to the next page's
    // number.
    QCOMPARE(e.PRINT_Y, printY);
    QCOMPARE(e.PAGENO, 2);
    // After the header the canvas is left at the small size for the rows.
    QCOMPARE(c.FontSize(), small);
    // A second header for page 2 ends with the same rule and prints the number 2 exactly once.
    e.PrintPageHeader();
    QCOMPARE(c.texts.last().text, QString(dashes, QLatin1Char('-')));
    QCOMPARE(c.Find("2").size(), 1);
}

void TestPrintReports::headerLinesWrap_data()
{
    QTest::addColumn<int>("fields");
    QTest::addColumn<TInch>("step");
    QTest::addColumn<TInch>("pageX");
    QTest::addColumn<TInch>("printY");
    QTest::addColumn<QPoint>("lastHeader");
    QTest::newRow("names 5") << 5 << 1.35_in << 8.3_in << 0.64_in << QPoint(580, 58);
    // The sixth moves x past the page: the rule stands one empty line lower.
    QTest::newRow("names 6") << 6 << 1.35_in << 8.3_in << 0.84_in << QPoint(715, 58);
    // Worked: six headers fit a line (40 to 715), so 23 make lines of 6, 6, 6 and 5. The 23rd is
    // the fifth of line four, at 58 + 3 × 20 = 118.
    QTest::newRow("names 23") << 23 << 1.35_in << 8.3_in << 1.24_in << QPoint(580, 118);
    QTest::newRow("schedule 7") << 7 << 1.05_in << 8.4_in << 0.64_in << QPoint(670, 58);
    // Step 1.05 on an 8.4 inch page fits eight headers a line, 40 to 775. The eleventh is the
    // third of line two, at 250,78.
    QTest::newRow("schedule 11") << 11 << 1.05_in << 8.4_in << 0.84_in << QPoint(250, 78);
    QTest::newRow("notes 5") << 5 << 1.4_in << 8.3_in << 0.64_in << QPoint(600, 58);
    // Step 1.4 fits six a line, up to 740. The seventh starts line two at 40,78.
    QTest::newRow("notes 7") << 7 << 1.4_in << 8.3_in << 0.84_in << QPoint(40, 78);
}

void TestPrintReports::headerLinesWrap()
{
    QFETCH(int, fields);
    QFETCH(TInch, step);
    QFETCH(TInch, pageX);
    QFETCH(TInch, printY);
    QFETCH(QPoint, lastHeader);
    TReportEngine e;
    for (int i = 0; i < fields; ++i)
        e.Headers << QStringLiteral("H%1").arg(i);
    e.HeaderStep = step;
    // Canvas sized to match the page width passed to BeginJob.
    RecordingCanvas c(int(pageX.t / 100), 1080);
    e.BeginJob(c, pageX, 10.8_in, "T");
    e.PrintPageHeader();
    QCOMPARE(e.PRINT_Y, printY);
    const auto last = c.Find(QStringLiteral("H%1").arg(fields - 1));
    QCOMPARE(last.size(), 1);
    QCOMPARE(QPoint(last[0].x, last[0].y), lastHeader);
    // The rule is the last text drawn and stands at PRINT_Y itself.
    QCOMPARE(c.texts.last().y, int(printY.t / 100));
}

// ---- the name-and-address report ----

void TestPrintReports::pageBreakRow_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("firstOnPage2");
    QTest::addColumn<int>("lastY");
    QTest::addColumn<int>("pages");
    // Five columns: rows from 0.84 in steps of 0.2; the 46th at 9.84 is the last of page 1.
    QTest::newRow("5 columns") << QStringList{"LastName", "FirstName", "ID", "City", "Phone1"} << 47 << 984 << 2;
    // Six: each contact takes two lines; the 23rd at 9.84.
    QTest::newRow("6 columns") << QStringList{"LastName", "FirstName", "ID", "City", "Phone1", "Phone2"} << 24 << 984 << 3;
}

void TestPrintReports::pageBreakRow()
{
    QFETCH(QStringList, fields);
    QFETCH(int, firstOnPage2);
    QFETCH(int, lastY);
    QFETCH(int, pages);
    StartWith(Numbered("C", 50));
    Choose(fields);
    PrintAddresses();
    QVERIFY(fixture::Scripted().errors.isEmpty());
    QCOMPARE(canvas->title, QStringLiteral("Name and Address Report"));
    QCOMPARE(canvas->pages, pages);
    const QString last = QStringLiteral("C%1").arg(firstOnPage2 - 1, 2, 10, QLatin1Char('0'));
    const QString next = QStringLiteral("C%1").arg(firstOnPage2, 2, 10, QLatin1Char('0'));
    QCOMPARE(canvas->Find(last).value(0).page, 1);
    QCOMPARE(canvas->Find(last).value(0).y, lastY);
    const auto onTwo = canvas->Find(next);
    QCOMPARE(onTwo.value(0).page, 2);
    // Page 2's first contact sits on the first row under that page's own header.
    QCOMPARE(onTwo.value(0).y, Rows(2).value(0).y);
    // The sixth text of a page is the page number that follows "Page No".
    QCOMPARE(canvas->OnPage(2).value(5).text, QStringLiteral("2"));   // "Page No" 2
    // PAGENO already names the page after the last one printed.
    QCOMPARE(p->Engine.PAGENO, pages + 1);
    // One document ended for the whole run, not one per page.
    QCOMPARE(canvas->ended, 1);
}

void TestPrintReports::valuesAsPrinted()
{
    // Fourteen x's, a character outside the basic plane, then y: cut at 15 the pair must stay
    // whole and the y goes.
    const QString emoji = QString(14, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "y";
    // Fourteen w's, e with a combining accent, then z: the accented e stays together as the 15th
    // character and the z goes.
    const QString accent = QString(14, QLatin1Char('w')) + QStringLiteral("e\u0301z");
    StartWith({Contact("Abcdefghijklmnopqrst", {{"SndBrthCrd", true}, {"Comments", "line one\nline two"}, {"Email1", "a@b.org"}}),
               Contact(emoji, {{"SndBrthCrd", false}, {"City", "Oslo"}}), Contact(accent)});
    Choose({"LastName", "SndBrthCrd", "City", "Comments", "Email1"});
    PrintAddresses();
    const auto rows = Rows(1);
    // Formats the i-th row text as "text@x,y". value() yields an empty text rather than failing
    // past the end.
    auto at = [&](int i) { return QStringLiteral("%1@%2,%3").arg(rows.value(i).text).arg(rows.value(i).x).arg(rows.value(i).y); };
    QStringList got;
    for (int i = 0; i < rows.size(); ++i)
        got << at(i);
    // Cut to 15 characters, a character never split; a null column stays empty and the
    // next values keep their columns; a line break prints as a blank.
    const QStringList expected{
        "Abcdefghijklmno@40,84",
        "True@175,84",
        "line one line t@445,84",
        "a@b.org@580,84",
        QString(14, QLatin1Char('w')) + QStringLiteral("e\u0301@40,104"),
        QString(14, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "@40,124",
        "False@175,124",
        "Oslo@310,124",
    };
    QCOMPARE(got, expected);
}

void TestPrintReports::lastNameRange_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QString>("said");
    // The status text every row that prints something expects.
    const QString done = QStringLiteral("Name and Address Report: 1 page.");
    // The start value "z" leaves the range open: "Zebra" is printed.
    // clang-format off
    QTest::newRow("defaults") << "" << "z" << QStringList{"Adams", "O'Hara", "Young", "Zebra"} << done;
    QTest::newRow("quotes in both bounds") << "O'Hara" << "O'Hara" << QStringList{"O'Hara"} << done;
    // The from bound is compared as a whole string. "b' OR..." sorts after Adams and before
    // O'Hara, so only those three print.
    QTest::newRow("a bound is plain text") << "b' OR [LastName] >= 'a" << "z" << QStringList{"O'Hara", "Young", "Zebra"}
                                           << done;
    // clang-format on
    // The upper bound takes every name that begins with it, in any case.
    // clang-format off
    QTest::newRow("names that begin with the upper bound") << "" << "o" << QStringList{"Adams", "O'Hara"} << done;
    QTest::newRow("Young up to Y") << "" << "Y" << QStringList{"Adams", "O'Hara", "Young"} << done;
    QTest::newRow("Z only") << "Z" << "Z" << QStringList{"Zebra"} << done;
    // Nothing in the range begins no document, and the status line repeats both bounds.
    QTest::newRow("no name in the range") << "P" << "W" << QStringList{}
                                          << "Nothing printed: no contact between \"P\" and \"W\".";
    QTest::newRow("reversed range") << "m" << "c" << QStringList{}
                                    << "Nothing printed: no contact between \"m\" and \"c\"; the range is reversed.";
    // clang-format on
}

void TestPrintReports::lastNameRange()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, printed);
    QFETCH(QString, said);
    // Young belongs to another book yet is printed, so the report ranges over all books.
    StartWith({Contact("Adams"), Contact("O'Hara"), Contact("Young", {{"ADBookid", "Work"}}), Contact("Zebra")});
    Choose({"LastName"});
    p->Edit1->setText(from);
    p->Edit2->setText(to);
    PrintAddresses();
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    QCOMPARE(Texts(Rows(1)), printed);
    // With nothing to print no document is begun, and the status line says why.
    QCOMPARE(canvas->begun, printed.isEmpty() ? 0 : 1);
    QCOMPARE(canvas->ended, canvas->begun);
    QCOMPARE(w->Label34->text(), said);
    // Afterwards the contacts page shows its own book again.
    QCOMPARE(w->ClientDataSet1.Filter(), QStringLiteral("[ADBookid] = '*DEFAULT'"));
    QCOMPARE(Column(w->ClientDataSet1, "LastName"), (QStringList{"Adams", "O'Hara", "Zebra"}));
}

void TestPrintReports::defaultRangePrintsEveryone()
{
    const QStringList names{"Zimmermann",
                            "\u00c4rger",
                            "\u738b",
                            "\u0639\u0628\u062f \u0627\u0644\u0644\u0647",
                            "\u05db\u05d4\u05df",
                            "\u0936\u0930\u094d\u092e\u093e",
                            "\u0e2a\u0e21\u0e0a\u0e32\u0e22",
                            "\uae40",
                            "Adams"};
    QList<QVariantMap> rows;
    for (const QString &n : names)
        rows << Contact(n);
    StartWith(rows);
    Choose({"LastName"});
    // "" to "z", as the window starts: every one of them.
    PrintAddresses();
    QStringList printed = Texts(Rows(1));
    QCOMPARE(printed.size(), names.size());
    for (const QString &n : names)
        QVERIFY2(printed.contains(n), qPrintable(n));
    // Up to "Zim": the Latin names (Ärger with the A names) and the one that begins with it.
    canvas = std::make_unique<RecordingCanvas>();
    p->Edit2->setText("Zim");
    PrintAddresses();
    // Ärger sorts with the A names, and Zimmermann passes because it begins with the upper bound.
    QCOMPARE(Texts(Rows(1)), (QStringList{"Adams", "\u00c4rger", "Zimmermann"}));
}

void TestPrintReports::cardAndGiftBoxes_data()
{
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("none") << QStringList{} << QStringList{"Ames", "Bell", "Cole", "Dunn"};
    QTest::newRow("Christmas card") << QStringList{"CHKXMASCRD"} << QStringList{"Ames", "Bell", "Dunn"};
    QTest::newRow("card and birthday gift") << QStringList{"CHKXMASCRD", "CHKBRTHGFT"} << QStringList{"Ames", "Dunn"};
    // Each ticked box demands its own flag, and only Dunn has all four set.
    QTest::newRow("all four") << QStringList{"CHKXMASCRD", "CHKXMASGFT", "CHKBRTHCRD", "CHKBRTHGFT"} << QStringList{"Dunn"};
}

void TestPrintReports::cardAndGiftBoxes()
{
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, printed);
    StartWith({Contact("Ames", {{"SndXMasCrd", true}, {"SndBrthGft", true}}),
               Contact("Bell", {{"SndXMasCrd", true}, {"SndBrthGft", false}}),
               Contact("Cole"),   // null flags count as false
               Contact("Dunn", {{"SndXMasCrd", true}, {"SndXMasGft", true}, {"SndBrthCrd", true}, {"SndBrthGft", true}})});
    Choose({"LastName"});
    for (const QString &box : boxes)
        fixture::Find<QCheckBox>(p, box)->setChecked(true);
    PrintAddresses();
    QCOMPARE(Texts(Rows(1)), printed);
}

void TestPrintReports::skippedContactsStartNoPage()
{
    // 46 marked contacts fill the first page; the unmarked ones after them start none.
    QList<QVariantMap> rows = Numbered("M", 46, {{"SndXMasCrd", true}});
    rows << Numbered("N", 10);
    StartWith(rows);
    Choose({"LastName"});
    p->CHKXMASCRD->setChecked(true);
    PrintAddresses();
    QCOMPARE(canvas->pages, 1);
    QCOMPARE(Rows(1).size(), 46);
    // The unmarked contacts neither print nor open a second page with only a header.
    QCOMPARE(canvas->Find("N01").size(), 0);
    QCOMPARE(canvas->Find("Page No").size(), 1);
}

void TestPrintReports::failedJobRestoresTheTable()
{
    StartWith({Contact("Baker", {{"City", "Zurich"}}), Contact("Adams", {{"City", "York"}}),
               Contact("Clark", {{"City", "Athens"}}), Contact("Other", {{"ADBookid", "Work"}})});
    TClientTable &t = w->ClientDataSet1;
    // The report must leave the table's index, filter and current record as they were.
    t.SetIndexFieldNames("City");
    QVERIFY(t.Locate("LastName", "Baker"));
    const qint64 id = t.FieldByName("ID").AsLargeInt();
    Choose({"LastName", "City"});
    // The twelfth draw call throws, so the job fails in the middle of its first row.
    canvas->failAtDraw = 12;   // the header's ten texts, then the first row's two
    w->Label34->setText("before");
    PrintAddresses();
    QCOMPARE(fixture::Scripted().errors, QStringList{"The printer stopped."});
    QCOMPARE(canvas->aborted, 1);
    QCOMPARE(canvas->ended, 0);
    // Worked: after the failure the table shows its own book sorted by City again. Athens, York
    // and Zurich give Clark, Adams and Baker, with Baker still current.
    QCOMPARE(t.Filter(), QStringLiteral("[ADBookid] = '*DEFAULT'"));
    QCOMPARE(t.IndexFieldNames(), QStringLiteral("City"));
    QCOMPARE(t.FieldByName("ID").AsLargeInt(), id);
    QCOMPARE(Column(t, "LastName"), (QStringList{"Clark", "Adams", "Baker"}));
    QVERIFY(p->OKBtn->isEnabled());
    QCOMPARE(p->cursor().shape(), Qt::ArrowCursor);
    // The status line keeps its earlier text, so a failed job reports no success.
    QCOMPARE(w->Label34->text(), QStringLiteral("before"));   // no success reported
    // The next job runs: the failed one left no document open.
    fixture::Scripted().Reset();
    // -1 turns the failure off for the second job.
    canvas->failAtDraw = -1;
    PrintAddresses();
    QVERIFY(fixture::Scripted().errors.isEmpty());
    QCOMPARE(canvas->ended, 1);
}

void TestPrintReports::multiplierIsTakenAtEveryJob()
{
    StartWith({Contact("Adams")});
    // Multiplier 5: small texts draw at 50 units, and the rows use the small size too.
    w->SPNPRTSZ->setValue(5);
    PrintAddresses();
    QCOMPARE(canvas->Find("Date").value(0).size, 50);
    QCOMPARE(canvas->Find("Adams").value(0).size, 50);
    w->SPNPRTSZ->setValue(7);
    // Clears the recorded texts but not the page count, so page 1 below is this job's first page.
    canvas->texts.clear();
    PrintAddresses();
    QCOMPARE(canvas->Find("Date").value(0).size, 70);
    // Worked: 13 × 7 = 91 for the title, 10 × 7 = 70 for small texts.
    QCOMPARE(canvas->Find("Name and Address Report").value(0).size, 91);
    QCOMPARE(canvas->OnPage(1).value(5).text, QStringLiteral("1"));   // page numbers start again
}

void TestPrintReports::reportToPdfEndToEnd()
{
    StartWith(Numbered("C", 30, {{"FirstName", "Pat"}, {"City", "Springfield"}}));
    // No printer: the document goes to a PDF in the data folder.
    p->Host.Printer = nullptr;
    p->MakeCanvas = [this](const QString &title) { return CanvasForJob(nullptr, w->ROOTPATH + "/" + title + ".pdf"); };
    Choose({"ID", "LastName", "FirstName", "MiddleName", "City", "ZipCode"});
    PrintAddresses();
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    const QString pdf = folder->File("Name and Address Report.pdf");
    QVERIFY(QFileInfo::exists(pdf));
    QCOMPARE(fixture::PdfInfo(pdf, "Pages"), QStringLiteral("2"));
    QCOMPARE(fixture::PdfInfo(pdf, "Title"), QStringLiteral("Name and Address Report"));
    // The page size begins with "612 x 792 pts (", the size in points reported for the file.
    QCOMPARE(fixture::PdfInfo(pdf, "Page size").left(15), QStringLiteral("612 x 792 pts ("));
    const QString text = fixture::PdfText(pdf);
    for (const char *s :
         {"Name and Address Report", "Page No", "Last Name", "First Name", "Zip Code", "C01", "C30", "Springfield"})
        QVERIFY2(text.contains(QLatin1String(s)), s);
    // Each of the 30 contacts prints its city exactly once across the two pages.
    QCOMPARE(text.count(QStringLiteral("Springfield")), 30);
    QCOMPARE(w->Label34->text(),
             QStringLiteral("Name and Address Report: 2 pages. No printer found: saved as %1.")
                 .arg(w->ROOTPATH + "/Name and Address Report.pdf"));
}

namespace {

// A PDF whose printing stops at a given string.
class StoppingPdf : public TPdfCanvas {
public:
    // stopAt counts the draw calls still allowed before one throws.
    StoppingPdf(const QString &path, int stopAt) : TPdfCanvas(path), left(stopAt) {}
    void DrawText(int x, int y, const QString &text) override
    {
        // Compares before decrementing, so with 40 the first 40 calls draw and the 41st throws.
        if (left-- == 0)
            throw TPrintError(QStringLiteral("The printer stopped."));
        TPdfCanvas::DrawText(x, y, text);
    }

private:
    int left;
};

}   // namespace

void TestPrintReports::failedPdfLeavesTheOlderFile()
{
    StartWith(Numbered("C", 60));
    const QString pdf = folder->File("Name and Address Report.pdf");
    {
        QFile old(pdf);
        // Seeds the destination with plain bytes a failed job must not overwrite.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older report");
    }
    p->MakeCanvas = [&](const QString &) { return std::make_unique<StoppingPdf>(pdf, 40); };
    w->Label34->clear();
    PrintAddresses();
    QCOMPARE(fixture::Scripted().errors, QStringList{"The printer stopped."});
    QCOMPARE(FileBytes(pdf), QByteArray("an older report"));
    // The "*.pdf*" pattern, with hidden files included, also catches leftovers such as a
    // half-written copy beside the report. Only the old file remains.
    QCOMPARE(QDir(folder->Path()).entryList({"*.pdf*"}, QDir::Files | QDir::Hidden), QStringList{"Name and Address Report.pdf"});
    QCOMPARE(w->Label34->text(), QString());
    // A folder that cannot be written to is said so, and nothing is printed.
    fixture::Scripted().Reset();
    // A path under folders that do not exist, so the canvas cannot be created.
    const QString nowhere = folder->File("missing/folder/report.pdf");
    p->MakeCanvas = [&](const QString &) { return CanvasForJob(nullptr, nowhere); };
    PrintAddresses();
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    QVERIFY2(fixture::Scripted().errors[0].startsWith(QStringLiteral("The file \"%1\" cannot be written").arg(nowhere)),
             qPrintable(fixture::Scripted().errors[0]));
    QVERIFY(p->OKBtn->isEnabled());
    // The refused job still leaves the contacts page on its own book.
    QCOMPARE(w->ClientDataSet1.Filter(), QStringLiteral("[ADBookid] = '*DEFAULT'"));
}

void TestPrintReports::secondPdfOfTheSameTitle()
{
    StartWith(Numbered("C", 3));
    p->MakeCanvas = [this](const QString &title) { return CanvasForJob(nullptr, w->ROOTPATH + "/" + title + ".pdf"); };
    Choose({"LastName"});
    PrintAddresses();
    const QString first = folder->File("Name and Address Report.pdf");
    const QByteArray firstBytes = FileBytes(first);
    QVERIFY(firstBytes.startsWith("%PDF"));
    // The next printouts of that title go beside it, each under a name of its own.
    for (int n : {2, 3}) {
        PrintAddresses();
        const QString next = folder->File(QStringLiteral("Name and Address Report (%1).pdf").arg(n));
        QCOMPARE(w->Label34->text(), QStringLiteral("Name and Address Report: 1 page. No printer found: saved as %1.").arg(next));
        QCOMPARE(fixture::PdfInfo(next, "Pages"), QStringLiteral("1"));
        // Owner-only, as the data files.
        const QFile::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(next) & others, QFile::Permissions());
        QVERIFY(QFile::permissions(next).testFlags(QFile::ReadOwner | QFile::WriteOwner));
    }
    // The first file stays byte for byte as it was.
    QCOMPARE(FileBytes(first), firstBytes);
    QCOMPARE(QDir(folder->Path()).entryList({"*.pdf*"}, QDir::Files | QDir::Hidden),
             (QStringList{"Name and Address Report (2).pdf", "Name and Address Report (3).pdf", "Name and Address Report.pdf"}));
}

// ---- schedule and notes reports ----

void TestPrintReports::scheduleReportRows()
{
    fixture::WriteTable(folder->File(layouts::ScheduleFile), layouts::Schedule(),
                        {{{"Date", "3/6/2024"},
                          {"DispDate", "3/6/2024"},
                          {"BTime", "9:00:00 AM"},
                          {"ETime", "10:00:00 AM"},
                          {"EventDescription", "Dentist"},
                          {"Event", "Bring card\nAsk about x"},
                          {"SchdBkClr", qint64(4293324794)}},
                         {{"Date", "3/5/2024"},
                          {"DispDate", "3/5/2024"},
                          {"BTime", "8:00:00 AM"},
                          {"ETime", "8:30:00 AM"},
                          {"EventDescription", "Call"}}});
    // A page of 8.4 by 10.9 inch for the schedule report.
    canvas = std::make_unique<RecordingCanvas>(840, 1090);   // the 8.4 x 10.9 page, 100 a virtual inch
    StartWith({});
    TClientTable &t = w->ClientDataSet2;
    QVERIFY(t.Locate("ID", 1));
    // The record and state the user had before printing, compared after it.
    const DataSetState state = t.State();
    p->TabControl1->setCurrentWidget(p->TabItem2);
    fixture::ChooseFields(p->ScheduleFields(),
                          {"ID", "Date", "DispDate", "BTime", "ETime", "EventDescription", "Event", "TitleBkClr", "SchdBkClr"});
    fixture::Click(p, "OKBtn");
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    QCOMPARE(canvas->title, QStringLiteral("Schedule Report"));
    // Nine headers at 1.05 inch steps: eight fit a line and the ninth wraps, so the rule sits at
    // 0.84 and rows start at 1.04.
    QCOMPARE(p->Engine.PRINT_Y, 0.84_in);   // eight headers a line, the ninth on the next
    QStringList got;
    // Worked: the second row prints 40 below the first (104 to 144) because each record takes two
    // lines. SchdBkClr goes on the second line, at 40,164.
    for (const auto &r : Rows(1))
        got << QStringLiteral("%1@%2,%3").arg(r.text).arg(r.x).arg(r.y);
    // In the table's order (Date, BTime, ETime); null values leave their columns empty.
    QCOMPARE(got,
             (QStringList{"2@40,104", "3/5/2024@145,104", "3/5/2024@250,104", "8:00:00 AM@355,104", "8:30:00 AM@460,104",
                          "Call@565,104", "1@40,144", "3/6/2024@145,144", "3/6/2024@250,144", "9:00:00 AM@355,144",
                          "10:00:00 AM@460,144", "Dentist@565,144",
                          // The memo stops with "…" a blank before the next column.
                          "Bring card Ask\u2026@670,144", "4293324794@40,164"}));
    // The user stays where they were.
    QCOMPARE(t.FieldByName("ID").AsInteger(), 1);
    QCOMPARE(t.State(), state);
}

void TestPrintReports::notesReportLines()
{
    // Alpha's note ends with a line break, which adds no empty line.
    fixture::WriteTable(folder->File(layouts::NoteFile), layouts::Notes(),
                        {{{"NoteName", "Beta"}, {"URL1", "http://b"}},
                         {{"NoteName", "Alpha"}, {"Note", "one\ntwo\nthree\n"}, {"URL1", "http://a"}}});
    StartWith({});
    TClientTable &t = w->ClientDataSet3;
    QVERIFY(t.Locate("NoteName", "Beta"));
    // The notes page shows Beta before printing, and the same is checked after it.
    QCOMPARE(w->Notes->Edit12->text(), QStringLiteral("Beta"));
    p->TabControl1->setCurrentWidget(p->TabItem3);
    fixture::ChooseFields(p->NoteFields(), {"NoteName", "Note", "URL1"});
    fixture::Click(p, "OKBtn");
    QCOMPARE(canvas->title, QStringLiteral("Clipboard Notes Report"));
    QStringList got;
    for (const auto &r : Rows(1))
        got << QStringLiteral("%1@%2,%3").arg(r.text).arg(r.x).arg(r.y);
    // The note's lines 0.22 apart; the next column on the line after them; the next note
    // 0.2 below.
    QCOMPARE(got,
             (QStringList{"Alpha@40,84", "one@180,84", "two@180,106", "three@180,128", "http://a@320,150", "Beta@40,170",
                          "http://b@320,170"}));
    // Both the notes page's field and the table's current record are back on Beta.
    QCOMPARE(w->Notes->Edit12->text(), QStringLiteral("Beta"));
    QCOMPARE(t.FieldByName("NoteName").AsString(), QStringLiteral("Beta"));
}

void TestPrintReports::longNoteGoesOnOnTheNextPage()
{
    QStringList lines;
    // Zero-padded names L00 to L59.
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0'));
    fixture::WriteTable(folder->File(layouts::NoteFile), layouts::Notes(),
                        {{{"NoteName", "Long"}, {"Note", lines.join('\n')}}, {{"NoteName", "Next"}}});
    StartWith({});
    p->TabControl1->setCurrentWidget(p->TabItem3);
    fixture::ChooseFields(p->NoteFields(), {"NoteName", "Note"});
    fixture::Click(p, "OKBtn");
    QCOMPARE(canvas->pages, 2);
    auto place = [&](const QString &s) {
        const auto t = canvas->Find(s).value(0);
        return QStringLiteral("%1:%2,%3").arg(t.page).arg(t.x).arg(t.y);
    };
    // Worked: line i of the note sits at 84 + 22 × i, so L40 is at 964, the last that fits on page
    // 1.
    QCOMPARE(place("L40"), QStringLiteral("1:180,964"));
    QCOMPARE(place("L41"), QStringLiteral("2:180,84"));   // under the second page's header
    // Worked: from 84 on page 2, L59 is 18 lines later, at 84 + 18 × 22 = 480.
    QCOMPARE(place("L59"), QStringLiteral("2:180,480"));
    // The next note comes 22 + 20 below the note's last line: 480 + 42 = 522.
    QCOMPARE(place("Next"), QStringLiteral("2:40,522"));
    // The continued page carries its own header, numbered 2.
    QCOMPARE(canvas->OnPage(2).value(5).text, QStringLiteral("2"));
}

LARKDEX_TEST_MAIN(TestPrintReports)
#include "tst_printreports.moc"
