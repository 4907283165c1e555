// The options record: defaults, load, save, and the general controls of the
// "Styles/Options" tab.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/SharePage.h"
#include "platform/TableGrid.h"

#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

using namespace mainfixture;

// Each case starts the main window with Start. Most then stop it and read Options.cds back through
// FileCopy to see what was stored.
class TestOptions : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void withoutOptionsFileTheDefinitionStands();
    void optionsSurviveARestart();
    void longestStyleNameIsKept();
    void fileWithoutRecordKeepsDefaults();
    void recordKeepsEveryValue();
    void blankStyleNameNamesNoFile();
    void saveOnOptionsPageStoresLoadedBounds();
    void bandsFollowTheCheckBox();
    void printSetupUsesTheSharedPrinter();

private:
    QString Path(const QString &name) const { return folder->File(name); }
};

void TestOptions::init() { BeginCase(); }

void TestOptions::cleanup() { EndCase(); }

void TestOptions::withoutOptionsFileTheDefinitionStands()
{
    auto w = Start();
    // Without Options.cds the window opens at the origin and 985 by 788 in size.
    QCOMPARE(w->pos(), QPoint(0, 0));
    QCOMPARE(w->size(), QSize(985, 788));
    QCOMPARE(w->Options.STYLE_NAME, QStringLiteral("Air.Style"));
    QVERIFY(w->Options.QUICKSTART_FLG);
    // The flag reads true while its box shows unticked.
    QVERIFY(!w->CHKQCKSTRT->isChecked());
    QVERIFY(w->Options.SHOWBANDS_FLG);
    QVERIFY(w->CHKBANDS->isChecked());
    // The printout size box shows the multiplier printing uses, from the start.
    QCOMPARE(w->Options.MULTPLYFONT, 4);
    QCOMPARE(w->SPNPRTSZ->value(), w->Options.MULTPLYFONT);
    // The default from-letter address id is 1.
    QCOMPARE(w->Options.FRMLTRADDRID, 1);
    // The grids take the grid colour field's colour, black, not a pale beige.
    QCOMPARE(w->Options.GRID_FONT_COLOR, quint32(0xFF000000));
    QCOMPARE(w->Contacts->StringGrid1->FontColor(), QColor(Qt::black));
    Stop(w);
}

void TestOptions::optionsSurviveARestart()
{
    auto w = Start();
    w->CHKQCKSTRT->setChecked(true);
    w->SPNPRTSZ->setValue(7);
    // The spin box writes the multiplier into Options straight away.
    QCOMPARE(w->Options.MULTPLYFONT, 7);
    fixture::Scripted().AnswerColor(QColor::fromRgba(0xFFFF0000));
    // The scripted colour answers the colour dialog opened by this click: red for Edit36, and a
    // second colour for Edit49.
    w->Edit36Click();
    fixture::Scripted().AnswerColor(QColor::fromRgba(0xFF123456));
    w->Edit49Click();
    w->Share->Edit34->setText("A display name that is longer than fifty characters, to be cut");
    w->CHKBANDS->setChecked(false);
    // Stopping the window is what writes the record for the restart below to read.
    Stop(w);

    w = Start();
    QVERIFY(w->Options.QUICKSTART_FLG);
    QVERIFY(w->CHKQCKSTRT->isChecked());
    // The multiplier comes back as 4 rather than 7, because the record does not keep it.
    QCOMPARE(w->Options.MULTPLYFONT, 4);
    QCOMPARE(FontColorOf(w->Edit36), QRgb(0xFFFF0000));
    QCOMPARE(FontColorOf(w->Edit49), QRgb(0xFF123456));
    // The colour chosen through Edit49 becomes the grid font colour.
    QCOMPARE(w->Options.GRID_FONT_COLOR, quint32(0xFF123456));
    // The display name is cut to its first 50 characters.
    QCOMPARE(w->Options.IPUSER_NAME, QStringLiteral("A display name that is longer than fifty character"));
    QCOMPARE(w->Share->Edit34->text(), w->Options.IPUSER_NAME);
    QVERIFY(!w->Options.SHOWBANDS_FLG);
    QVERIFY(!w->CHKBANDS->isChecked());
    Stop(w);

    FileCopy opts(Path("Options.cds"), layouts::Options());
    opts->First();
    // Only the colour chosen through Edit36 changed among the schedule colours, and the other two
    // keep their stored values.
    QCOMPARE(opts->FieldByName("SchTitleBkClr").AsLargeInt(), qint64(0xFFFF0000));
    QCOMPARE(opts->FieldByName("SchtitleFntClt").AsLargeInt(), qint64(4294967295));
    QCOMPARE(opts->FieldByName("SchItmBkClr").AsLargeInt(), qint64(4278190080));
}

void TestOptions::longestStyleNameIsKept()
{
    auto w = Start();
    w->Options.STYLE_NAME = "MaterialOxfordBlueSE.Style";
    Stop(w);
    w = Start();
    QCOMPARE(w->Options.STYLE_NAME, QStringLiteral("MaterialOxfordBlueSE.Style"));
    // The style list selects the row that holds the stored name.
    QCOMPARE(w->ListBox1->currentRow(), 13);
    Stop(w);
}

void TestOptions::fileWithoutRecordKeepsDefaults()
{
    {
        // An options file with fields but not a single record.
        TClientTable opts(layouts::Options());
        opts.SetFileName(Path("Options.cds"));
        opts.CreateDataSet();
        opts.SaveToFile();
        opts.Close();
    }
    auto w = Start();
    // The window keeps its 985 by 788 size even though Options holds a width of 839.
    QCOMPARE(w->size(), QSize(985, 788));
    QCOMPARE(w->Options.WINLEFT, 50);
    QCOMPARE(w->Options.WINWIDTH, 839);
    // The bands follow the unticked box when the file exists.
    QVERIFY(!w->Options.SHOWBANDS_FLG);
    Stop(w);
}

// Every value the record keeps comes back as it went in, under its stored name; a record
// with empty fields leaves the values it is read over.
void TestOptions::recordKeepsEveryValue()
{
    using O = layouts::OptionField;
    TOptionValues o;
    o.STYLE_NAME = QStringLiteral("Dark.Style");
    o.HGRIDLINES_FLG = o.VGRIDLINES_FLG = true;
    o.WINLEFT = 11;
    o.WINTOP = 12;
    o.WINHEIGHT = 613;
    o.WINWIDTH = 714;
    o.IPUSER_NAME = QStringLiteral("Front Desk");
    // The four schedule colours, written in this order to SchTitleBkClr, SchtitleFntClt,
    // SchItmBkClr and SchItmFntClr.
    o.ScheduleColors = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
    o.GRID_FONT_COLOR = 0xFF0D0E0F;
    o.SHOWBANDS_FLG = o.QUICKSTART_FLG = false;
    o.FRMLTRADDRID = 42;
    o.MULTPLYFONT = 6;
    {
        TClientTable t(layouts::Options());
        t.SetFileName(Path("Options.cds"));
        t.CreateDataSet();
        t.Append();
        optionrecord::WriteCurrent(o, t);
        t.Post();
        t.Append();   // a second record with every field empty
        t.Post();
        t.SaveToFile();
        t.Close();
    }
    FileCopy opts(Path("Options.cds"), layouts::Options());
    // Ordered by ID so that First lands on the record written first.
    opts->SetIndexFieldNames(QStringLiteral("ID"));
    opts->First();
    // Stored field names paired with the values set above, for example WINLEFT kept as Left with
    // 11 and WINHEIGHT kept as Height with 613.
    const QPair<const char *, qint64> stored[] = {{"Left", 11},
                                                  {"Height", 613},
                                                  {"SchTitleBkClr", 0xFF010203},
                                                  {"SchtitleFntClt", 0xFF040506},
                                                  {"SchItmBkClr", 0xFF070809},
                                                  {"SchItmFntClr", 0xFF0A0B0C},
                                                  {"GridFontClr", 0xFF0D0E0F},
                                                  {"FmLtrAdrID", 42}};
    for (const auto &[name, value] : stored)
        QCOMPARE(opts->FieldByName(name).AsLargeInt(), value);
    QCOMPARE(opts->FieldByName("UserID").AsString(), o.IPUSER_NAME);
    // WriteCurrent leaves LastUpdated unset.
    QVERIFY(opts->FieldByName("LastUpdated").IsNull());

    TOptionValues back;
    // ReadCurrent fills back and returns one flag for each field it found a value in.
    const optionrecord::Read read = optionrecord::ReadCurrent(*opts, back);
    TOptionValues want = o;
    want.MULTPLYFONT = TOptionValues{}.MULTPLYFONT;   // the record does not keep it
    QVERIFY(back == want);
    QVERIFY(read[O::Style] && read[O::UserID] && read[O::GridBands] && read[O::QuickStart]);
    QVERIFY(!read[O::LastUpdated]);

    opts->Next();
    TOptionValues kept = o;
    // With no flags set, kept still equals o: empty fields overwrite nothing.
    QVERIFY(optionrecord::ReadCurrent(*opts, kept).none());
    QVERIFY(kept == o);
}

void TestOptions::blankStyleNameNamesNoFile()
{
    {
        TClientTable opts(layouts::Options());
        opts.SetFileName(Path("Options.cds"));
        opts.CreateDataSet();
        opts.Append();
        // A name made only of blanks.
        opts.FieldByName("Style").SetAsString(QStringLiteral("   "));
        opts.Post();
        opts.Close();
    }
    // A blank name names no style file: the start goes on, nothing is said about the folder.
    auto w = Start();
    // The blank name is trimmed to an empty one.
    QVERIFY(w->Options.STYLE_NAME.isEmpty());
    QVERIFY2(!w->Label34->text().contains(QStringLiteral("Styles")), qPrintable(w->Label34->text()));
    QVERIFY(fixture::Scripted().errors.isEmpty() && fixture::Scripted().warnings.isEmpty());
    Stop(w);
}

void TestOptions::saveOnOptionsPageStoresLoadedBounds()
{
    auto w = Start();
    auto *tabs = w->findChild<QTabWidget *>("TabControl1");
    tabs->setCurrentWidget(w->TabOptions);
    w->CHKQCKSTRT->setChecked(true);
    // Saving while the Options tab is current writes the options record.
    QTest::mouseClick(w->findChild<QToolButton *>("TSaveBtn"), Qt::LeftButton);
    {
        FileCopy opts(Path("Options.cds"), layouts::Options());
        QCOMPARE(opts->RecordCount(), 1);
        opts->First();
        // The saved bounds are the loaded 50, 50, 788 and 839, not the window's current 985 width.
        QCOMPARE(opts->FieldByName("Left").AsInteger(), 50);
        QCOMPARE(opts->FieldByName("Top").AsInteger(), 50);
        QCOMPARE(opts->FieldByName("Height").AsInteger(), 788);
        QCOMPARE(opts->FieldByName("Width").AsInteger(), 839);
        QVERIFY(opts->FieldByName("QuickStart").AsBoolean());
    }
    Stop(w);
    FileCopy opts(Path("Options.cds"), layouts::Options());
    QCOMPARE(opts->RecordCount(), 1);
    opts->First();
    // Stopping rewrites the same single record, this time with the window's width of 985.
    QCOMPARE(opts->FieldByName("Width").AsInteger(), 985);
}

void TestOptions::bandsFollowTheCheckBox()
{
    auto w = Start();
    // The contacts, letters and notes grids all follow the bands box.
    TableGrid *const grids[] = {w->Contacts->StringGrid1, w->Letters->StringGrid2, w->Notes->StringGrid4};
    for (TableGrid *g : grids)
        QVERIFY(g->alternatingRowColors());
    w->CHKBANDS->setChecked(false);
    QVERIFY(!w->Options.SHOWBANDS_FLG);
    for (TableGrid *g : grids)
        QVERIFY(!g->alternatingRowColors());
    w->CHKBANDS->setChecked(true);
    for (TableGrid *g : grids)
        QVERIFY(g->alternatingRowColors());
    Stop(w);
}

void TestOptions::printSetupUsesTheSharedPrinter()
{
    auto w = Start();
    // The printer setup dialog is scripted to come back declined.
    fixture::Scripted().AnswerPrinterSetup(false);
    QTest::mouseClick(w->PrntSetBtn, Qt::LeftButton);
    // Pressing the button asks for printer setup exactly once.
    QCOMPARE(fixture::Scripted().printerAsks, 1);
    Stop(w);
}

LARKDEX_TEST_MAIN(TestOptions)
#include "tst_options.moc"
