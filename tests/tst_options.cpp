// The options record: defaults, load, save, and the general controls of the
// "Styles/Options" tab.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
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

class TestOptions : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void withoutOptionsFileTheDefinitionStands();
    void optionsSurviveARestart();
    void longestStyleNameIsKept();
    void fileWithoutRecordKeepsDefaults();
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
    QCOMPARE(w->pos(), QPoint(0, 0));
    QCOMPARE(w->size(), QSize(985, 788));
    QCOMPARE(w->STYLE_NAME, QStringLiteral("Air.Style"));
    QVERIFY(w->QUICKSTART_FLG);
    QVERIFY(!w->CHKQCKSTRT->isChecked());
    QVERIFY(w->SHOWBANDS_FLG);
    QVERIFY(w->CHKBANDS->isChecked());
    // The printout size box shows the multiplier printing uses, from the start.
    QCOMPARE(w->MULTPLYFONT, 4);
    QCOMPARE(w->SPNPRTSZ->value(), w->MULTPLYFONT);
    QCOMPARE(w->FRMLTRADDRID, 1);
    // The grids take the grid colour field's colour, black, not a pale beige.
    QCOMPARE(w->GRID_FONT_COLOR, quint32(0xFF000000));
    QCOMPARE(w->Contacts->StringGrid1->FontColor(), QColor(Qt::black));
    Stop(w);
}

void TestOptions::optionsSurviveARestart()
{
    auto w = Start();
    w->CHKQCKSTRT->setChecked(true);
    w->SPNPRTSZ->setValue(7);
    QCOMPARE(w->MULTPLYFONT, 7);
    SetFontColorOf(w->Edit36, 0xFFFF0000);
    SetFontColorOf(w->Edit49, 0xFF123456);
    w->Edit34->setText("A display name that is longer than fifty characters, to be cut");
    w->CHKBANDS->setChecked(false);
    Stop(w);

    w = Start();
    QVERIFY(w->QUICKSTART_FLG);
    QVERIFY(w->CHKQCKSTRT->isChecked());
    QCOMPARE(w->MULTPLYFONT, 4);
    QCOMPARE(FontColorOf(w->Edit36), QRgb(0xFFFF0000));
    QCOMPARE(FontColorOf(w->Edit49), QRgb(0xFF123456));
    QCOMPARE(w->GRID_FONT_COLOR, quint32(0xFF123456));
    QCOMPARE(w->IPUSER_NAME, QStringLiteral("A display name that is longer than fifty character"));
    QCOMPARE(w->Edit34->text(), w->IPUSER_NAME);
    QVERIFY(!w->SHOWBANDS_FLG);
    QVERIFY(!w->CHKBANDS->isChecked());
    Stop(w);

    FileCopy opts(Path("Options.cds"), layouts::Options());
    opts->First();
    QCOMPARE(opts->FieldByName("SchTitleBkClr").AsLargeInt(), qint64(0xFFFF0000));
    QCOMPARE(opts->FieldByName("SchtitleFntClt").AsLargeInt(), qint64(4294967295));
    QCOMPARE(opts->FieldByName("SchItmBkClr").AsLargeInt(), qint64(4278190080));
}

void TestOptions::longestStyleNameIsKept()
{
    auto w = Start();
    w->STYLE_NAME = "MaterialOxfordBlueSE.Style";
    Stop(w);
    w = Start();
    QCOMPARE(w->STYLE_NAME, QStringLiteral("MaterialOxfordBlueSE.Style"));
    QCOMPARE(w->ListBox1->currentRow(), 13);
    Stop(w);
}

void TestOptions::fileWithoutRecordKeepsDefaults()
{
    {
        TClientTable opts(layouts::Options());
        opts.SetFileName(Path("Options.cds"));
        opts.CreateDataSet();
        opts.SaveToFile();
        opts.Close();
    }
    auto w = Start();
    QCOMPARE(w->size(), QSize(985, 788));
    QCOMPARE(w->WINLEFT, 50);
    QCOMPARE(w->WINWIDTH, 839);
    // The bands follow the unticked box when the file exists.
    QVERIFY(!w->SHOWBANDS_FLG);
    Stop(w);
}

void TestOptions::blankStyleNameNamesNoFile()
{
    {
        TClientTable opts(layouts::Options());
        opts.SetFileName(Path("Options.cds"));
        opts.CreateDataSet();
        opts.Append();
        opts.FieldByName("Style").SetAsString(QStringLiteral("   "));
        opts.Post();
        opts.Close();
    }
    // A blank name names no style file: the start goes on, nothing is said about the folder.
    auto w = Start();
    QVERIFY(w->STYLE_NAME.isEmpty());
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
    QTest::mouseClick(w->findChild<QToolButton *>("TSaveBtn"), Qt::LeftButton);
    {
        FileCopy opts(Path("Options.cds"), layouts::Options());
        QCOMPARE(opts->RecordCount(), 1);
        opts->First();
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
    QCOMPARE(opts->FieldByName("Width").AsInteger(), 985);
}

void TestOptions::bandsFollowTheCheckBox()
{
    auto w = Start();
    TableGrid *const grids[] = {w->Contacts->StringGrid1, w->Letters->StringGrid2, w->Notes->StringGrid4};
    for (TableGrid *g : grids)
        QVERIFY(g->alternatingRowColors());
    w->CHKBANDS->setChecked(false);
    QVERIFY(!w->SHOWBANDS_FLG);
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
    fixture::Scripted().AnswerPrinterSetup(false);
    QTest::mouseClick(w->PrntSetBtn, Qt::LeftButton);
    QCOMPARE(fixture::Scripted().printerAsks, 1);
    Stop(w);
}

LARKDEX_TEST_MAIN(TestOptions)
#include "tst_options.moc"
