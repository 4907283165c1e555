// Form letters and address labels: positions, name formats, a body longer than a page, the
// recipients found in the live contacts, the label settings and the label grid, and one
// PDF of each printed through the print window.

#include "fixture/Fixture.h"
#include "fixture/PrintFixture.h"
#include "fixture/RecordingCanvas.h"
#include "fixture/MainWindowFixture.h"

#include "pages/LettersPage.h"
#include "platform/DateEdit.h"
#include "printing/LabelSettings.h"
#include "printing/PrntPrmpt.h"
#include "printing/RecipientList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace mainfixture;
using fixture::RecordingCanvas;

namespace {

const QVariantMap kLetter = fixture::SampleLetter(QStringLiteral("Hello there.\nSecond line"));

// Turns one drawn text into "text@x,y", so a whole page compares as one string list and a failing
// comparison shows where each part landed.
QString Placed(const RecordingCanvas::Text &t) { return QStringLiteral("%1@%2,%3").arg(t.text).arg(t.x).arg(t.y); }

// Keeps the canvas's drawing order for the page, so an expected list also fixes the order in which
// the letter draws its parts.
QStringList PlacedOn(const RecordingCanvas &c, int page)
{
    QStringList out;
    for (const auto &t : c.OnPage(page))
        out << Placed(t);
    return out;
}

}   // namespace

// Each slot runs with a fresh canvas from init. It uses the window and print prompt that StartWith
// set up, and cleanup tears them down.
class TestPrintMailing : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void letterLayout_data();
    void letterLayout();
    void bodyLongerThanAPage();
    void recipientsFromTheLiveContacts();
    void labelSettingsPanel();
    void labelGrid_data();
    void labelGrid();
    void labelLines();
    void lowLabelsKeepTheirLines_data();
    void lowLabelsKeepTheirLines();
    void labelSettingsAtTheirEnds();
    void lettersAndLabelsToPdf();

private:
    // Writes the contacts and the letter before the window starts so that the window loads them.
    // Without a letter argument the sample letter kLetter is used.
    void StartWith(const QList<QVariantMap> &contacts, const QVariantMap &letter = kLetter);
    // Ticks exactly the recipients whose last name is listed and unticks every other row.
    void Check(TRecipientList *list, const QStringList &lastNames);
    // Prints whatever the given tab of the print window produces, as if the user chose that tab
    // and pressed OK.
    void PrintTab(QWidget *tab);
    // The label settings live on the main window, found by the object name "Panel9", not on the
    // print window.
    TLabelSettings *Labels() const { return fixture::Find<TLabelSettings>(w.get(), "Panel9"); }
    std::unique_ptr<TLark1> w;
    // Set by StartWith and cleared by cleanup after the window is stopped, so no later case
    // reaches a window that is gone.
    TPrntPrmpt1 *p = nullptr;
    // Held by value and reset by assignment. The factory lambda refers to this member, so a canvas
    // reset in the middle of a case still receives the next job.
    RecordingCanvas canvas;
};

void TestPrintMailing::init()
{
    BeginCase();
    // Drops the texts, pages and begin/end counts left by the previous case.
    canvas = RecordingCanvas();
}

void TestPrintMailing::cleanup()
{
    // The window is stopped before the pointer into it is cleared and the case's folder is
    // released.
    Stop(w);
    p = nullptr;
    EndCase();
}

void TestPrintMailing::StartWith(const QList<QVariantMap> &contacts, const QVariantMap &letter)
{
    fixture::WriteContacts(folder->File(layouts::AddressFile), contacts);
    fixture::WriteTable(folder->File(layouts::LetterFile), layouts::Letters(), {letter});
    w = Start();
    w->CreateSecondaryWindows();
    // A fixed letter date, so every letter carries "3/5/2024" in its top left corner.
    w->Letters->DateEdit1x->SetDate(QDate(2024, 3, 5));
    p = w->PrntPrmpt1();
    // Every job draws into the shared canvas whatever its title. The title the job passes still
    // ends up in canvas.title.
    p->MakeCanvas = [this](const QString &) { return std::make_unique<fixture::CanvasRef>(canvas); };
    p->show();
}

void TestPrintMailing::Check(TRecipientList *list, const QStringList &lastNames)
{
    // Takes the text before the first " - " of each row as its last name. Setting every row,
    // rather than only the listed ones, leaves nothing ticked from an earlier step.
    for (int i = 0; i < list->Count(); ++i)
        list->SetChecked(i, lastNames.contains(list->Text(i).section(" - ", 0, 0)));
}

void TestPrintMailing::PrintTab(QWidget *tab)
{
    // Switching the tab picks the kind of job: TabItem4 prints form letters and TabItem5 prints
    // labels.
    p->TabControl1->setCurrentWidget(tab);
    fixture::Click(p, "OKBtn");
}

// ---- form letters ----

void TestPrintMailing::letterLayout_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QVariant>("salutation");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("punctuationX");
    // Font 48 units, 7.2 a character: the name at 1.6 inches, the punctuation at 3.0, as long
    // as the name ends before it; a longer name pushes it a blank (7) after its end.
    // clang-format off
    QTest::newRow("Lastname, Firstname") << 0 << QVariant("Mr.") << "Mr. Smith John" << 300;
    // Index 1 puts the first name first. Index 0 in the row above gives "Smith John", and index 2
    // drops the first name.
    QTest::newRow("Firstname Lastname") << 1 << QVariant("Mr.") << "Mr. John Smith" << 300;
    QTest::newRow("Salutation + Lastname") << 2 << QVariant("Mr.") << "Mr. Smith" << 300;
    // Index -1 leaves no format chosen. No name is drawn, yet "Dear" and the comma keep their
    // places.
    QTest::newRow("no format chosen") << -1 << QVariant("Mr.") << "" << 300;
    // The salutation "none" is left out, not printed as a word.
    QTest::newRow("salutation none") << 1 << QVariant("none") << "John Smith" << 300;
    // clang-format on
    QTest::newRow("no salutation") << 2 << QVariant() << "Smith" << 300;
    // clang-format off
    QTest::newRow("long name") << 1 << QVariant("Dr.") << "Dr. Johannes-Maximilian Smith" << 376;
    // clang-format on
}

void TestPrintMailing::letterLayout()
{
    QFETCH(int, format);
    QFETCH(QVariant, salutation);
    QFETCH(QString, name);
    QFETCH(int, punctuationX);
    // Picks the long first name only for the long-name row, so the name on the canvas matches the
    // expected string.
    QVariantMap smith{{"LastName", "Smith"}, {"FirstName", name.contains("Johannes") ? "Johannes-Maximilian" : "John"}};
    // A row with no salutation leaves the key out entirely rather than storing an empty value.
    if (salutation.isValid())
        smith.insert("Salutation", salutation);
    StartWith({smith});
    w->Letters->CMBSALTNFMT->setCurrentIndex(format);
    Check(p->Recipients7, {"Smith"});
    PrintTab(p->TabItem4);
    // Any message box shown during the print would land in this list, so an empty list means the
    // job ran without an error dialog.
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    QCOMPARE(canvas.title, QStringLiteral("Print Form letters - Larkdex"));
    QCOMPARE(canvas.pages, 1);
    // The date sits at the left and the letter's own return address at x 600. "IL" and the zip
    // follow on the city's line.
    QStringList expected{"3/5/2024@50,120",     "Writer@600,120", "Wendy@600,140", "1 Main St@600,160",
                         "Springfield@600,180", "IL@700,180",     "62701@750,180", "Dear@50,240"};
    if (!name.isEmpty())
        expected << name + "@160,240";
    // The comma after the name, placed at 300 unless a long name pushes it further right.
    expected << QStringLiteral(",@%1,240").arg(punctuationX)
             // The period right after its line; the closing and signature under the body.
             // clang-format off
             << "Hello there@50,260" << ".@129,260" << "Second line@50,280" << "Sincerely@600,300" << ",@700,300"
             << "Wendy Writer@600,330";
    // clang-format on
    QCOMPARE(PlacedOn(canvas, 1), expected);
    // Every text on every page, the address block and signature included, uses the one letter font
    // size.
    for (const auto &t : canvas.texts)
        QCOMPARE(t.size, 48);
    QCOMPARE(w->Label34->text(), QStringLiteral("Print Form letters - Larkdex: 1 letter printed."));
}

void TestPrintMailing::bodyLongerThanAPage()
{
    QStringList body;
    // Zero-padded numbers give every body line the same width and a name that sorts in order.
    for (int i = 0; i < 50; ++i)
        body << QStringLiteral("Line %1").arg(i, 2, 10, QLatin1Char('0'));
    QVariantMap letter = kLetter;
    letter.insert("LetterBody", body.join('\n'));
    StartWith({{{"LastName", "Ames"}, {"FirstName", "A"}}, {{"LastName", "Bell"}, {"FirstName", "B"}}}, letter);
    // Top margin 0.5 inch, which moves the body's first line to 2.1 inches.
    w->Letters->SPNINCHTOP->setValue(0.5);
    Check(p->Recipients7, {"Ames", "Bell"});
    PrintTab(p->TabItem4);
    // Two letters of two pages each. Each letter's body spills past its first page.
    QCOMPARE(canvas.pages, 4);
    // Returns "page:text@x,y" for the nth drawing of a string. The date and body lines occur once
    // per letter, so nth picks the letter.
    auto place = [&](const QString &s, int nth = 0) {
        const auto t = canvas.Find(s).value(nth);
        return QStringLiteral("%1:%2").arg(t.page).arg(Placed(t));
    };
    // From T + 1.6 = 2.1 in steps of 0.2; 9.7 is the last line above the bottom inch.
    QCOMPARE(place("Line 38"), QStringLiteral("1:Line 38@50,970"));
    QCOMPARE(place("Line 39"), QStringLiteral("2:Line 39@50,70"));   // on at the top margin
    QCOMPARE(place("Line 49"), QStringLiteral("2:Line 49@50,270"));
    // The closing follows 0.2 below the last body line (270 to 290), and the signature 0.3 below
    // the closing.
    QCOMPARE(place("Sincerely"), QStringLiteral("2:Sincerely@600,290"));
    QCOMPARE(place("Wendy Writer"), QStringLiteral("2:Wendy Writer@600,320"));
    // The second letter starts on a page of its own.
    QCOMPARE(place("3/5/2024", 1), QStringLiteral("3:3/5/2024@50,70"));
    QCOMPARE(place("Line 39", 1).left(2), QStringLiteral("4:"));
}

void TestPrintMailing::recipientsFromTheLiveContacts()
{
    StartWith({{{"LastName", "Ames"}, {"FirstName", "Ann"}, {"Salutation", "Ms."}},
               {{"LastName", "Bell"}, {"FirstName", "Bob"}, {"Salutation", "Mr."}},
               {{"LastName", "Cole"}, {"FirstName", "Cy"}, {"Salutation", "Mr."}}});
    TClientTable &t = w->ClientDataSet1;
    // A contact posted but not yet written to the file, and the look-up cursor already open.
    w->ChkAddressesforType("Friend");
    t.Append();
    t.FieldByName("LastName").SetAsString("Dunn");
    t.FieldByName("FirstName").SetAsString("Di");
    t.FieldByName("Salutation").SetAsString("Mrs.");
    // Posted to the in-memory table only, which the on-disk check further down relies on.
    t.Post();
    // Hiding and showing the window again rebuilds the recipient list from the live table, which
    // brings Dunn in.
    p->hide();
    p->show();
    Check(p->Recipients7, {"Ames", "Bell", "Dunn"});
    // Bell is deleted after the list was shown.
    QVERIFY(t.Locate("LastName", "Bell"));
    // Bell stays ticked in the list but is gone from the table, so printing skips Bell and counts
    // that case in the status line.
    t.Delete();
    PrintTab(p->TabItem4);
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    // One page per printed letter, Ames and Dunn, and none for the deleted Bell.
    QCOMPARE(canvas.pages, 2);
    QCOMPARE(canvas.Find("Ms. Ann Ames").value(0).page, 1);
    QCOMPARE(canvas.Find("Mrs. Di Dunn").value(0).page, 2);
    QVERIFY(canvas.Find("Mr. Bob Bell").isEmpty());
    QCOMPARE(
        w->Label34->text(),
        QStringLiteral("Print Form letters - Larkdex: 2 letters printed; 1 checked recipient is no longer in the contacts."));
    FileCopy onDisk(folder->File(layouts::AddressFile), layouts::Contacts());
    // Dunn was printed from the live table although the address file on disk never received the
    // contact.
    QVERIFY(!Column(*onDisk, "LastName").contains("Dunn"));
    // No recipient checked: no document is begun, and the status line says why.
    canvas = RecordingCanvas();
    // Switching the all box on and then off unticks every recipient, leaving nothing to print.
    p->CHKLTRALL->setChecked(true);
    p->CHKLTRALL->setChecked(false);
    PrintTab(p->TabItem4);
    // No document is begun at all, so no empty job reaches the printer.
    QCOMPARE(canvas.begun, 0);
    QCOMPARE(w->Label34->text(), QStringLiteral("Nothing printed: no recipient is checked."));
}

// ---- labels ----

void TestPrintMailing::labelSettingsPanel()
{
    // No contacts are needed, since only the settings panel is read.
    StartWith({});
    TLabelSettings *l = Labels();
    QVERIFY(w->TabItem1->isAncestorOf(l));   // the "Styles/Options" tab
    QCOMPARE(l->Label48->text(), QStringLiteral("Set Up Name and Address Labels for 8-1/2\" x 11 \""));
    QCOMPARE(l->Label57->text(), QStringLiteral("1 inch = 25.4 mm and 1 mm = 0.0393 inches. 1"));
    QCOMPARE(l->Label57->toolTip(), l->Label57->text());
    // One row per spin box: its object name, the caption of its buddy label, its tooltip, its
    // range and its starting value.
    struct Row {
        const char *name, *caption, *hint;
        int min, max, value;
    };
    const Row rows[] = {
        {"SPNLBLROWS", "Number of Label Rows  / Page:", "Select Number of Labels / Column / Page", 1, 50, 9},
        {"SPNLBLCOLS", "Number of Label Columns / Page:", "Select Number of Columns / Page", 1, 50, 3},
        {"SPNLBLCTOP", "Label Top mms from Page Top:", "Enter millimeters first label starts on Page from Top", 1, 50, 1},
        {"SPNLBLLTOP", "Start Print mms from Label Top:", "Enter millimeters first label starts printing on Label from Top ", 1,
         50, 1},
        {"SPNLBLCLFT", "Label Left mms from Page Left:", "Enter millimeters first label starts on Page from Left ", 1, 50, 1},
        {"SPNLBLLLFT", "Start Print mms from Label Left:", "Enter millimeters first label starts printing on Label from Left ", 1,
         50, 1},
        {"SPNLBLROWSPC", "Space between Rows:", "Select Space in millimeters between Rows", 1, 50, 1},
        {"SPNLBLCOLSPC", "Space between Columns:", "Select Space in millimeters between Columns", 1, 50, 1},
        {"SPNFNTSZE", "Select Label Font Size:", "Select Font Size", 8, 50, 8},
    };
    for (const Row &r : rows) {
        auto *box = fixture::Find<QSpinBox>(l, r.name);
        QCOMPARE(box->toolTip(), QString::fromLatin1(r.hint));
        QCOMPARE(box->minimum(), r.min);
        QCOMPARE(box->maximum(), r.max);
        QCOMPARE(box->value(), r.value);
        // The caption is found by the label whose buddy is the spin box, not by its object name.
        QLabel *caption = nullptr;
        for (QLabel *label : l->findChildren<QLabel *>())
            if (label->buddy() == box)
                caption = label;
        QVERIFY2(caption, r.name);
        QCOMPARE(caption->text(), QString::fromLatin1(r.caption));
    }
}

void TestPrintMailing::labelGrid_data()
{
    QTest::addColumn<int>("recipients");
    QTest::addColumn<QStringList>("corners");   // page:x,y of each label's first line
    // 2 x 2, every millimetre value 1: cells of 103.91 x 135.66 mm after the margin and gaps.
    const QStringList four{"1:12,12", "1:425,12", "1:12,550", "1:425,550"};
    QTest::newRow("4 labels, 1 sheet") << 4 << four;
    // A fifth label wraps to the first corner of a second sheet.
    QTest::newRow("5 labels, 2 sheets") << 5 << (QStringList(four) << "2:12,12");
}

void TestPrintMailing::labelGrid()
{
    QFETCH(int, recipients);
    QFETCH(QStringList, corners);
    QList<QVariantMap> contacts;
    // Every name and road is unique so it can be found once. "Town" repeats, so it is found by
    // occurrence.
    for (int i = 1; i <= recipients; ++i)
        contacts << QVariantMap{
            {"LastName", QStringLiteral("N%1").arg(i)}, {"Address", QStringLiteral("%1 Road").arg(i)}, {"City", "Town"}};
    StartWith(contacts);
    Labels()->SPNLBLROWS->setValue(2);
    Labels()->SPNLBLCOLS->setValue(2);
    // Ticks every recipient on the label tab.
    p->CHKLBLALL->setChecked(true);
    PrintTab(p->TabItem5);
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    QCOMPARE(canvas.title, QStringLiteral("Print Labels - Larkdex"));
    // Four labels fill exactly one sheet, and no blank sheet follows it.
    QCOMPARE(canvas.pages, corners.size() > 4 ? 2 : 1);   // no trailing blank sheet
    QStringList got;
    for (int i = 1; i <= recipients; ++i) {
        const auto first = canvas.Find(QStringLiteral("N%1").arg(i)).value(0);
        const auto second = canvas.Find(QStringLiteral("%1 Road").arg(i)).value(0);
        // The i-th "Town" belongs to the i-th label only because labels are drawn in recipient
        // order.
        const auto third = canvas.Find("Town").value(i - 1);
        got << QStringLiteral("%1:%2,%3").arg(first.page).arg(first.x).arg(first.y);
        // The lines 0.4 inch apart.
        QCOMPARE(second.y - first.y, 40);
        QCOMPARE(third.y - first.y, 80);
        QCOMPARE(second.x, first.x);
    }
    QCOMPARE(got, corners);
    for (const auto &t : canvas.texts)
        QCOMPARE(t.size, 32);   // 8 x the multiplier 4
    // The status line counts labels and sheets, "1 sheet" or "2 sheets".
    QCOMPARE(w->Label34->text(),
             QStringLiteral("Print Labels - Larkdex: %1 labels printed on %2.")
                 .arg(recipients)
                 .arg(corners.size() > 4 ? "2 sheets" : "1 sheet"));
}

void TestPrintMailing::labelLines()
{
    // Four contacts whose addresses lack different parts. Smith's street has blanks at both ends,
    // and they are trimmed when printed.
    StartWith({{{"Salutation", "Mr."},
                {"FirstName", "John"},
                {"LastName", "Smith"},
                {"Address", " 1 Main St "},
                {"City", "Springfield"},
                {"StateProv", "IL"},
                {"ZipCode", "62701"}},
               {{"Salutation", "none"}, {"FirstName", "Ann"}, {"LastName", "Lee"}, {"City", "Boston"}, {"ZipCode", "02101"}},
               {{"Salutation", "Ms."}, {"FirstName", "Solo"}, {"StateProv", "ME"}},
               {{"Salutation", "Mr."}, {"LastName", "Single"}}});
    // Prints every contact, with no per-name ticking.
    p->CHKLBLALL->setChecked(true);
    PrintTab(p->TabItem5);
    // Blanks join the parts; an empty part leaves no double blank; "none" prints as nothing.
    QCOMPARE(canvas.Strings(),
             (QStringList{"Ms.", "", "ME", "Ann Lee", "", "Boston 02101", "Mr. Single", "", "", "Mr. John Smith", "1 Main St",
                          "Springfield IL 62701"}));
}

void TestPrintMailing::lowLabelsKeepTheirLines_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QString>("said");
    // Font 16 units, 0.048 inch high. Labels 21.78 mm high: the lines close up from 0.4 inch
    // to share what the label leaves below its print top.
    QTest::newRow("12 rows") << 12 << 8 << QStringList{"A@12", "a1@50", "a2@89", "B@101", "b1@140", "b2@178"}
                             << "Print Labels - Larkdex: 2 labels printed on 1 sheet.";
    // Font 100 units, 0.3 inch high, on labels 12.67 mm (0.5 inch) high: the lines keep the
    // text's height, and those that would pass the label's foot are left out, and said.
    QTest::newRow("20 rows, font 50") << 20 << 50 << QStringList{"A@12", "B@66"}
                                      << "Print Labels - Larkdex: 2 labels printed on 1 sheet; 2 labels were cut "
                                         "short: not all their lines fit on them.";
}

void TestPrintMailing::lowLabelsKeepTheirLines()
{
    QFETCH(int, rows);
    QFETCH(int, fontSize);
    QFETCH(QStringList, placed);
    QFETCH(QString, said);
    StartWith({{{"LastName", "A"}, {"Address", "a1"}, {"City", "a2"}}, {{"LastName", "B"}, {"Address", "b1"}, {"City", "b2"}}});
    // Print multiplier 2: font 8 draws at 16 units and font 50 at 100.
    w->SPNPRTSZ->setValue(2);
    Labels()->SPNLBLROWS->setValue(rows);
    Labels()->SPNLBLCOLS->setValue(1);
    Labels()->SPNFNTSZE->setValue(fontSize);
    p->CHKLBLALL->setChecked(true);
    PrintTab(p->TabItem5);
    QStringList got;
    // Records every text with its y in drawing order, so a line left out shows as a shorter list.
    for (const auto &t : canvas.texts)
        got << QStringLiteral("%1@%2").arg(t.text).arg(t.y);
    QCOMPARE(got, placed);
    QCOMPARE(w->Label34->text(), said);
}

void TestPrintMailing::labelSettingsAtTheirEnds()
{
    StartWith({{{"LastName", "A"}}, {{"LastName", "B"}}, {{"LastName", "C"}}});
    TLabelSettings *l = Labels();
    for (QSpinBox *box : l->findChildren<QSpinBox *>()) {
        // One past the maximum is clamped back, and every spin box on the panel tops out at 50.
        box->setValue(box->maximum() + 1);
        QCOMPARE(box->value(), 50);
    }
    // One row and one column at their lowest, the biggest font: a sheet a label.
    l->SPNLBLROWS->setValue(0);
    l->SPNLBLCOLS->setValue(0);
    QCOMPARE(l->SPNLBLROWS->value(), 1);
    p->CHKLBLALL->setChecked(true);
    PrintTab(p->TabItem5);
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    // One label a sheet and three contacts make three sheets.
    QCOMPARE(canvas.pages, 3);
    const auto c = canvas.Find("C").value(0);
    // Worked: 150 mm / 25.4 = 5.906 inches, which is 591 units on both axes.
    QCOMPARE(QStringLiteral("%1:%2,%3").arg(c.page).arg(c.x).arg(c.y), QStringLiteral("3:591,591"));   // 150 mm
    // Worked: font 50 times the default multiplier 4 gives 200 units.
    QCOMPARE(c.size, 200);
    // Fifty columns 50 mm apart leave no room on the page: said, and nothing printed.
    l->SPNLBLCOLS->setValue(50);
    // Fresh counts, so begun below reflects only this second job.
    canvas = RecordingCanvas();
    PrintTab(p->TabItem5);
    // The layout check stops the job with a single message before any document is opened.
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    QVERIFY2(fixture::Scripted().errors[0].startsWith("The labels do not fit on the page"),
             qPrintable(fixture::Scripted().errors[0]));
    QCOMPARE(canvas.begun, 0);
    // The OK button is usable again after the refused job.
    QVERIFY(p->OKBtn->isEnabled());
}

// ---- to PDF ----

void TestPrintMailing::lettersAndLabelsToPdf()
{
    StartWith({{{"LastName", "Smith"},
                {"FirstName", "John"},
                {"Salutation", "Mr."},
                {"Address", "12 Oak Lane"},
                {"City", "Salem"},
                {"StateProv", "OR"},
                {"ZipCode", "97301"}},
               {{"LastName", "Jones"},
                {"FirstName", "Mary"},
                {"Salutation", "Mrs."},
                {"Address", "4 Elm Road"},
                {"City", "Dover"},
                {"StateProv", "DE"},
                {"ZipCode", "19901"}},
               {{"LastName", "Brown"},
                {"FirstName", "Al"},
                {"Salutation", "Mr."},
                {"Address", "9 Pine Court"},
                {"City", "Boise"},
                {"StateProv", "ID"},
                {"ZipCode", "83702"}}});
    // No printer, so the job writes a PDF and the status line says where.
    p->Host.Printer = nullptr;
    // Each job writes a PDF named after its title in the data folder, so letters and labels become
    // two files.
    p->MakeCanvas = [this](const QString &title) { return CanvasForJob(nullptr, w->ROOTPATH + "/" + title + ".pdf"); };
    Check(p->Recipients7, {"Smith", "Jones"});
    PrintTab(p->TabItem4);
    // One row of two labels a sheet: three contacts need two sheets.
    Labels()->SPNLBLROWS->setValue(1);
    Labels()->SPNLBLCOLS->setValue(2);
    p->CHKLBLALL->setChecked(true);
    PrintTab(p->TabItem5);
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));

    // The file name comes from the letter job's title.
    const QString letters = folder->File("Print Form letters - Larkdex.pdf");
    QCOMPARE(fixture::PdfInfo(letters, "Pages"), QStringLiteral("2"));
    QCOMPARE(fixture::PdfInfo(letters, "Title"), QStringLiteral("Print Form letters - Larkdex"));
    const QString text = fixture::PdfText(letters);
    // The letter's own address and body appear beside the two recipients' names.
    for (const char *s : {"Dear", "Mr. John Smith", "Mrs. Mary Jones", "Hello there.", "Second line", "Sincerely", "Wendy Writer",
                          "1 Main St", "Springfield", "62701"})
        QVERIFY2(text.contains(QLatin1String(s)), s);
    // Brown was not ticked for the letters.
    QVERIFY(!text.contains("Brown"));

    const QString labels = folder->File("Print Labels - Larkdex.pdf");
    QCOMPARE(fixture::PdfInfo(labels, "Pages"), QStringLiteral("2"));
    QCOMPARE(fixture::PdfInfo(labels, "Title"), QStringLiteral("Print Labels - Larkdex"));
    const QString sheet = fixture::PdfText(labels);
    // Brown, in the label job's all-ticked run, prints where the letters left Brown out.
    for (const char *s : {"Mr. Al Brown", "9 Pine Court", "Boise ID 83702", "Mrs. Mary Jones", "Salem OR 97301"})
        QVERIFY2(sheet.contains(QLatin1String(s)), s);
    // The status line after the last job reports both the label count and the path of the saved
    // file.
    QCOMPARE(w->Label34->text(),
             QStringLiteral("Print Labels - Larkdex: 3 labels printed on 2 sheets. No printer found: "
                            "saved as %1.")
                 .arg(labels));
}

LARKDEX_TEST_MAIN(TestPrintMailing)
#include "tst_printmailing.moc"
