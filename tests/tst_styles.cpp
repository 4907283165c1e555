// Styles and colours: the 36 style files, the style list, the style files the program
// refuses, the colour fields and what a restart keeps.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/Styles.h"
#include "app/HelpWin.h"
#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/SchedulePage.h"
#include "platform/DayPlanner.h"
#include "platform/MonthCalendar.h"
#include "platform/TableGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QtGlobal>
#include <sys/stat.h>
#include <unistd.h>

using namespace mainfixture;

namespace {

const QString kStyles = QStringLiteral(LARKDEX_STYLES);

QString StyleFile(const QString &name) { return kStyles + QLatin1Char('/') + name + QStringLiteral(".Style"); }

QByteArray StyleText(const QString &name) { return FileBytes(StyleFile(name)); }

double Luminance(const QColor &c)
{
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Warnings Qt prints while it reads a style sheet.
QStringList &SheetWarnings()
{
    static QStringList w;
    return w;
}

void CollectWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        SheetWarnings() << msg;
}

// Pixels of the widget's picture that are close to the colour.
int PixelsNear(QWidget *w, const QColor &c)
{
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 && std::abs(p.blue() - c.blue()) < 40)
                ++n;
        }
    return n;
}

}   // namespace

class TestStyles : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void styleFilesAreGeneratedAndLegible_data();
    void styleFilesAreGeneratedAndLegible();
    void styleFilesDiffer();
    void clickingAnEntry_data();
    void clickingAnEntry();
    void storedStyleAtStart_data();
    void storedStyleAtStart();
    void storedStyleBesideJournal();
    void filesTheSheetNames_data();
    void filesTheSheetNames();
    void restartKeepsStyleAndColours();
    void colourFieldClick_data();
    void colourFieldClick();
    void chosenColoursShowUnderAStyle();
    void subTabChangeAppliesStyleAndResetsColumns_data();
    void subTabChangeAppliesStyleAndResetsColumns();
    void darkStyleAfterARestartKeepsGridsReadable_data();
    void darkStyleAfterARestartKeepsGridsReadable();
    void largeThenNormalStyleLooksLikeAFreshStart();
    void showingHelpChangesNoOtherWindow();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    void CopyStyle(const QString &name) const
    {
        QFile::remove(Path("Styles/" + name + ".Style"));
        QVERIFY(QFile::copy(StyleFile(name), Path("Styles/" + name + ".Style")));
    }
    void ClickStyle(TLark1 &w, const QString &name)
    {
        w.TabControl1->setCurrentWidget(w.TabOptions);
        w.TabControl2->setCurrentWidget(w.TabItem1);
        const QList<QListWidgetItem *> found = w.ListBox1->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        w.ListBox1->scrollToItem(found.first());
        QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {}, w.ListBox1->visualItemRect(found.first()).center());
    }
};

void TestStyles::init()
{
    qApp->setStyleSheet(QString());
    BeginCase();
    QVERIFY(QDir().mkpath(Path("Styles")));
}

void TestStyles::cleanup()
{
    qApp->setStyleSheet(QString());
    EndCase();
}

void TestStyles::styleFilesAreGeneratedAndLegible_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("dark");
    const QStringList dark{"Amakrits",
                           "AquaGraphite",
                           "Dark",
                           "BlackLarge",
                           "GoldenGraphite",
                           "Copper",
                           "MaterialOxfordBlue",
                           "MaterialOxfordBlueSE",
                           "RubyGraphite",
                           "GrayGraphite",
                           "CoralDark",
                           "EmeraldDark",
                           "Jet",
                           "Stellar"};
    for (const QString &name : styles::Names())
        QTest::newRow(qPrintable(name)) << name << name.endsWith("Large") << dark.contains(name);
}

// Every entry has its file; each reads without a warning and gives readable text on its
// grounds; "Large" styles have larger letters; dark styles light text on a dark ground.
void TestStyles::styleFilesAreGeneratedAndLegible()
{
    QFETCH(QString, name);
    QFETCH(bool, large);
    QFETCH(bool, dark);
    QVERIFY2(QFileInfo(StyleFile(name)).isFile(), qPrintable(StyleFile(name)));
    QCOMPARE(QDir(kStyles).entryList({"*.Style"}).size(), 36);

    const int defaultPoints = QApplication::font().pointSize();
    SheetWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
    qApp->setStyleSheet(QString::fromUtf8(StyleText(name)));
    QWidget window;
    auto *edit = new QLineEdit("text", &window);
    auto *label = new QLabel("caption", &window);
    auto *button = new QPushButton("Save", &window);
    auto *grid = new QTableView(&window);
    window.show();
    for (QWidget *wd : {static_cast<QWidget *>(edit), static_cast<QWidget *>(label), static_cast<QWidget *>(button),
                        static_cast<QWidget *>(grid)})
        wd->ensurePolished();
    QApplication::processEvents();
    qInstallMessageHandler(previous);
    QVERIFY2(SheetWarnings().isEmpty(), qPrintable(SheetWarnings().join("\n")));

    const QPalette ep = edit->palette(), lp = label->palette(), bp = button->palette(), gp = grid->palette();
    QVERIFY2(Contrast(ep.color(QPalette::Text), ep.color(QPalette::Base)) >= 4.5, "field text");
    QVERIFY2(Contrast(lp.color(QPalette::WindowText), lp.color(QPalette::Window)) >= 4.5, "caption");
    QVERIFY2(Contrast(bp.color(QPalette::ButtonText), bp.color(QPalette::Button)) >= 4.5, "button");
    QVERIFY2(Contrast(gp.color(QPalette::HighlightedText), gp.color(QPalette::Highlight)) >= 4.5, "selection");
    QCOMPARE(Luminance(ep.color(QPalette::Base)) < 0.2, dark);
    QCOMPARE(Luminance(ep.color(QPalette::Text)) > 0.5, dark);
    if (large)
        QVERIFY(edit->font().pointSize() > defaultPoints);
    else
        QCOMPARE(edit->font().pointSize(), defaultPoints);
}

void TestStyles::styleFilesDiffer()
{
    QSet<QByteArray> seen;
    for (const QString &name : styles::Names()) {
        // The comment line names the style; the rest must differ too.
        QByteArray body = StyleText(name);
        body = body.mid(body.indexOf('\n'));
        QVERIFY2(!seen.contains(body), qPrintable(name));
        seen.insert(body);
    }
}

void TestStyles::clickingAnEntry_data()
{
    QTest::addColumn<QString>("kind");   // what Styles/Dark.Style is
    QTest::addColumn<bool>("applied");
    // clang-format off
    QTest::addColumn<QString>("message");   // status-bar text, empty for none
    QTest::newRow("present file") << "file" << true << "";
    QTest::newRow("missing file") << "none" << false << "";
    QTest::newRow("named pipe") << "fifo" << false
                                << "The style file \"Dark.Style\" was not applied: it is a named pipe (FIFO), not a file.";
    QTest::newRow("folder") << "folder" << false
                            << "The style file \"Dark.Style\" was not applied: it is a folder, not a file.";
    QTest::newRow("symbolic link") << "link" << false
                                   << "The style file \"Dark.Style\" was not applied: it is a symbolic link, and links "
                                      "are not followed: put the file itself there.";
    QTest::newRow("over 1 MB") << "large" << false
                               << "The style file \"Dark.Style\" was not applied: it is too large (%1 bytes; at most "
                                  "1048576 are read).";
    QTest::newRow("not text") << "binary" << false << "The style file \"Dark.Style\" was not applied: it is not text.";
    QTest::newRow("no read permission") << "unreadable" << false
                                        << "The style file \"Dark.Style\" was not applied: it cannot be read (Permission denied).";
    // clang-format on
}

// A click names the style, applies its file when it can, and the grids take the style's
// text colour; what cannot be applied is said in the status bar. The name is stored.
void TestStyles::clickingAnEntry()
{
    QFETCH(QString, kind);
    QFETCH(bool, applied);
    QFETCH(QString, message);
    const QString file = Path("Styles/Dark.Style");
    if (kind == "file") {
        CopyStyle("Dark");
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == "link") {
        CopyStyle("Light");
        QVERIFY(QFile::link(Path("Styles/Light.Style"), file));
    } else if (kind == "large") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(StyleText("Dark"));
        f.write("/*");
        f.write(QByteArray(styles::MaxFileSize, 'x'));
        f.write("*/\n");
    } else if (kind == "unreadable") {
        if (::geteuid() == 0)
            QSKIP("the superuser reads any file");
        CopyStyle("Dark");
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
    } else if (kind == "binary") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452ff00fe"));
    }

    auto w = Start();
    w->Label34->clear();
    // No grid colour picked yet: the grids show the style's text colour from the start.
    for (TableGrid *g : {w->Contacts->StringGrid1, w->Letters->StringGrid2, w->Notes->StringGrid4})
        QVERIFY(g->StyleOwnsColor());
    ClickStyle(*w, "Dark");
    QCOMPARE(w->Options.STYLE_NAME, QStringLiteral("Dark.Style"));
    QCOMPARE(qApp->styleSheet(), applied ? QString::fromUtf8(StyleText("Dark")) : QString());
    QCOMPARE(w->Label34->text(), message.contains("%1") ? message.arg(QFileInfo(file).size()) : message);
    for (TableGrid *g : {w->Contacts->StringGrid1, w->Letters->StringGrid2, w->Notes->StringGrid4})
        QVERIFY(g->StyleOwnsColor());
    Stop(w);
    FileCopy opts(Path("Options.cds"), layouts::Options());
    opts->First();
    QCOMPARE(opts->FieldByName("Style").AsString(), QStringLiteral("Dark.Style"));
}

void TestStyles::storedStyleAtStart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("file");      // style whose file stands under the stored name
    QTest::addColumn<int>("selectedRow");   // -1: no entry selected
    QTest::addColumn<bool>("applied");
    // clang-format off
    QTest::newRow("entry of the list") << "WedgewoodLight.Style" << "WedgewoodLight" << 35 << true;
    QTest::newRow("entry without its file") << "Jet.Style" << "" << 22 << false;
    QTest::newRow("no entry, file there") << "Custom.Style" << "Gray" << -1 << true;
    QTest::newRow("letter case counts") << "dark.Style" << "" << -1 << false;
    QTest::newRow("a path out of the folder") << "../../../../dev/zero" << "" << -1 << false;
    QTest::newRow("a path into the folder") << "../Styles/Dark.Style" << "" << -1 << false;
    // clang-format on
}

// The stored name (it can come from a restored options file) is a file name only.
void TestStyles::storedStyleAtStart()
{
    QFETCH(QString, stored);
    QFETCH(QString, file);
    QFETCH(int, selectedRow);
    QFETCH(bool, applied);
    CopyStyle("Dark");
    if (!file.isEmpty())
        QVERIFY(QFile::copy(StyleFile(file), Path("Styles/" + stored)));
    {
        auto w = Start();
        w->Options.STYLE_NAME = stored;
        Stop(w);
    }
    qApp->setStyleSheet(QString());
    auto w = Start();
    QCOMPARE(w->Options.STYLE_NAME, stored);
    QCOMPARE(w->ListBox1->currentRow(), selectedRow);
    QCOMPARE(qApp->styleSheet(), applied ? QString::fromUtf8(StyleText(file)) : QString());
    QCOMPARE(w->Label34->text(), QString());
    Stop(w);
}

// The stored style is set as the window is made; where the options file cannot be read as it is
// then (a journal beside it), the options' load sets the style.
void TestStyles::storedStyleBesideJournal()
{
    CopyStyle("Dark");
    {
        auto w = Start();
        ClickStyle(*w, "Dark");
        Stop(w);
    }
    const QString dataFolder = QFileInfo(Path("Options.cds")).absolutePath();
    qApp->setStyleSheet(QString());
    QVERIFY(TLark1::ApplyStoredStyleEarly(dataFolder));
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(StyleText("Dark")));
    {
        QFile journal(Path("Options.cds-journal"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
    }
    qApp->setStyleSheet(QString());
    QVERIFY(!TLark1::ApplyStoredStyleEarly(dataFolder));
    QCOMPARE(qApp->styleSheet(), QString());
    auto w = Start();
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(StyleText("Dark")));
    Stop(w);
}

void TestStyles::filesTheSheetNames_data()
{
    // clang-format off
    QTest::addColumn<QString>("url");       // what url(...) holds; %1: the data folder
    QTest::addColumn<QString>("named");     // the file it names, in the data folder
    QTest::addColumn<QString>("refused");   // what the message says of it, empty when applied
    QTest::newRow("a pipe, from the working directory") << "Styles/pipe.png" << "Styles/pipe.png"
                                                         << "is a named pipe (FIFO), not a file";
    QTest::newRow("a pipe, quoted absolute path") << "\"%1/Styles/pipe.png\"" << "Styles/pipe.png"
                                                  << "is a named pipe (FIFO), not a file";
    QTest::newRow("a link to a device") << "'Styles/zero.png'" << "Styles/zero.png"
                                        << "is a symbolic link to a device, not a file";
    QTest::newRow("a folder") << "Styles" << "Styles" << "is a folder, not a file";
    QTest::newRow("a picture") << "Styles/dot.png" << "" << "";
    // clang-format on
    // (Under a rule for no widget: Qt would say for every widget that it finds no picture.)
    // clang-format off
    QTest::newRow("a file not there") << "Styles/none.png" << "" << "";
    QTest::newRow("a resource") << ":/help/none.png" << "" << "";
    // clang-format on
}

// Qt reads the files a sheet names while it applies the sheet: a named pipe there would hold
// every start before the window shows. Such a sheet is refused, the message naming both files.
void TestStyles::filesTheSheetNames()
{
    QFETCH(QString, url);
    QFETCH(QString, named);
    QFETCH(QString, refused);
    QCOMPARE(::mkfifo(QFile::encodeName(Path("Styles/pipe.png")).constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), Path("Styles/zero.png")));
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QVERIFY(dot.save(Path("Styles/dot.png")));
    // A pipe named in a comment or in a quoted text is not read.
    const QString sheet =
        QStringLiteral("/* url(Styles/pipe.png) */ QWidget[objectName=\"url(Styles/pipe.png)\"] { color: red; }\n"
                       "%2 { background-image: url(%1); }\n")
            .arg(url.contains("%1") ? url.arg(folder->Path()) : url,
                 url.contains("none") ? QStringLiteral("QWidget#NoWidgetOfThisName") : QStringLiteral("QWidget"));
    {
        QFile f(Path("Styles/Dark.Style"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sheet.toUtf8());
    }
    {
        auto w = Start();
        w->Options.STYLE_NAME = QStringLiteral("Dark.Style");
        Stop(w);
    }
    qApp->setStyleSheet(QString());
    auto w = Start();
    QCOMPARE(w->Options.STYLE_NAME, QStringLiteral("Dark.Style"));
    if (refused.isEmpty()) {
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(w->Label34->text(), QString());
        return;
    }
    QCOMPARE(qApp->styleSheet(), QString());   // the start went on with the default look
    QCOMPARE(w->Label34->text(),
             QStringLiteral("The style file \"Dark.Style\" was not applied: the file \"%1\" it names %2.")
                 .arg(QDir::toNativeSeparators(Path(named)), refused));
}

void TestStyles::restartKeepsStyleAndColours()
{
    CopyStyle("Stellar");
    auto w = Start();
    ClickStyle(*w, "Stellar");
    const QRgb colours[] = {0xFFAA0000, 0xFF00BB00, 0xFF0000CC, 0xFFDDDD00, 0xFF123456};
    const char *const fields[] = {"Edit36", "Edit37", "Edit38", "Edit39", "Edit49"};
    for (int i = 0; i < 5; ++i) {
        fixture::Scripted().AnswerColor(QColor::fromRgba(colours[i]));
        QTest::mouseClick(fixture::Find<QLineEdit>(w.get(), fields[i]), Qt::LeftButton);
    }
    Stop(w);
    qApp->setStyleSheet(QString());

    w = Start();
    QCOMPARE(w->Options.STYLE_NAME, QStringLiteral("Stellar.Style"));
    QCOMPARE(w->ListBox1->currentRow(), 34);
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(StyleText("Stellar")));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(FontColorOf(fixture::Find<QLineEdit>(w.get(), fields[i])), colours[i]);
    QCOMPARE(w->Options.GRID_FONT_COLOR, quint32(0xFF123456));
    for (TableGrid *g : {w->Contacts->StringGrid1, w->Letters->StringGrid2, w->Notes->StringGrid4}) {
        QCOMPARE(g->FontColor(), QColor(0x12, 0x34, 0x56));
        QVERIFY(!g->StyleOwnsColor());
    }
    w->SetPlannerColors();
    const TPlannerItemsAppearance a = w->Schedule->Planner1->ItemsAppearance();
    QCOMPARE(a.DisabledTitleFill, QColor(0xAA, 0, 0));
    QCOMPARE(a.SelectedTitleFont, QColor(0, 0xBB, 0));
    QCOMPARE(a.ActiveFill, QColor(0, 0, 0xCC));
    QCOMPARE(a.DisabledFont, QColor(0xDD, 0xDD, 0));
    Stop(w);
}

void TestStyles::colourFieldClick_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("chosen");
    for (const char *f : {"Edit36", "Edit37", "Edit38", "Edit39", "Edit49"}) {
        QTest::addRow("%s picked", f) << f << true;
        QTest::addRow("%s cancelled", f) << f << false;
    }
}

// A click opens the picker; a chosen colour becomes the field's colour at once, and the
// planner's three states of the field's group or the grids' text colour.
void TestStyles::colourFieldClick()
{
    QFETCH(QString, field);
    QFETCH(bool, chosen);
    auto w = Start();
    auto *edit = fixture::Find<QLineEdit>(w.get(), field);
    QVERIFY(edit->isReadOnly());
    const QRgb before = FontColorOf(edit);
    const TPlannerItemsAppearance look = w->Schedule->Planner1->ItemsAppearance();
    const QColor red(0xFF, 0, 0);
    fixture::Scripted().AnswerColor(chosen ? std::optional<QColor>(red) : std::nullopt);
    w->TabControl1->setCurrentWidget(w->TabOptions);
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(fixture::Scripted().colorAsks.size(), 1);
    QVERIFY(!w->CANCEL_FLG);
    QCOMPARE(FontColorOf(edit), chosen ? red.rgba() : before);
    const TPlannerItemsAppearance a = w->Schedule->Planner1->ItemsAppearance();
    const QColor expect = chosen ? red : QColor();
    auto group = [&](const TPlannerItemsAppearance &x) -> QList<QColor> {
        if (field == "Edit36")
            return {x.ActiveTitleFill, x.SelectedTitleFill, x.DisabledTitleFill};
        if (field == "Edit37")
            return {x.ActiveTitleFont, x.SelectedTitleFont, x.DisabledTitleFont};
        if (field == "Edit38")
            return {x.ActiveFill, x.SelectedFill, x.DisabledFill};
        if (field == "Edit39")
            return {x.ActiveFont, x.SelectedFont, x.DisabledFont};
        return {};
    };
    if (chosen && field != "Edit49")
        QCOMPARE(group(a), (QList<QColor>{red, red, red}));
    else
        QCOMPARE(group(a), group(look));
    if (field == "Edit49") {
        QCOMPARE(w->Options.GRID_FONT_COLOR, chosen ? red.rgba() : quint32(before));
        QCOMPARE(w->Contacts->StringGrid1->FontColor(), chosen ? red : QColor::fromRgba(before));
    }
    Stop(w);
}

// Style sheets outrank palettes: the chosen colours are set as the widgets' own style, so
// the user sees them under a dark style.
void TestStyles::chosenColoursShowUnderAStyle()
{
    CopyStyle("Dark");
    auto w = Start();
    w->ClientDataSet1.Append();
    w->ClientDataSet1.FieldByName("LastName").SetAsString("WWWWWWWWWWWW");
    w->ClientDataSet1.Post();
    ClickStyle(*w, "Dark");
    const QColor orange(0xFF, 0x80, 0x00);
    fixture::Scripted().AnswerColor(orange);
    QTest::mouseClick(w->Edit36, Qt::LeftButton);
    fixture::Scripted().AnswerColor(orange);
    QTest::mouseClick(w->Edit49, Qt::LeftButton);
    QVERIFY(PixelsNear(w->Edit36, orange) > 20);
    w->TabControl1->setCurrentWidget(w->Contacts);
    TableGrid *grid = w->Contacts->StringGrid1;
    grid->selectionModel()->clear();
    QVERIFY(PixelsNear(grid->viewport(), orange) > 20);
    Stop(w);
}

void TestStyles::subTabChangeAppliesStyleAndResetsColumns_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("style file there") << true;
    QTest::newRow("no style file") << false;
}

// Switching sub-tabs applies the style file when it is there and then resets the column
// widths the user dragged.
void TestStyles::subTabChangeAppliesStyleAndResetsColumns()
{
    QFETCH(bool, fileThere);
    if (fileThere)
        CopyStyle("Air");
    auto w = Start();
    qApp->setStyleSheet(QString());
    TableGrid *grid = w->Contacts->StringGrid1;
    grid->horizontalHeader()->resizeSection(layouts::ContactField::LastName, 300);
    w->TabControl1->setCurrentWidget(w->TabOptions);
    w->TabControl2->setCurrentIndex(1);
    QCOMPARE(qApp->styleSheet(), fileThere ? QString::fromUtf8(StyleText("Air")) : QString());
    QCOMPARE(grid->ColumnWidth(layouts::ContactField::LastName), fileThere ? 120 : 300);
    Stop(w);
}

void TestStyles::darkStyleAfterARestartKeepsGridsReadable_data()
{
    QTest::addColumn<bool>("pickGridColour");
    QTest::newRow("no grid colour picked") << false;
    QTest::newRow("grid colour picked") << true;
}

// After a restart with a dark style the grids' text stands out from their dark ground: the
// style's own text colour, or the grid colour the user picked.
void TestStyles::darkStyleAfterARestartKeepsGridsReadable()
{
    QFETCH(bool, pickGridColour);
    CopyStyle("Dark");
    const QColor orange(0xFF, 0x80, 0x00);
    {
        auto w = Start();
        w->ClientDataSet1.Append();
        w->ClientDataSet1.FieldByName("LastName").SetAsString("WWWWWWWWWWWW");
        w->ClientDataSet1.Post();
        ClickStyle(*w, "Dark");
        if (pickGridColour) {
            fixture::Scripted().AnswerColor(orange);
            QTest::mouseClick(w->Edit49, Qt::LeftButton);
        }
        Stop(w);
    }
    qApp->setStyleSheet(QString());
    auto w = Start();
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(StyleText("Dark")));
    w->TabControl1->setCurrentWidget(w->Contacts);
    TableGrid *grid = w->Contacts->StringGrid1;
    grid->selectionModel()->clear();
    for (TableGrid *g : {grid, w->Letters->StringGrid2, w->Notes->StringGrid4})
        QCOMPARE(g->StyleOwnsColor(), !pickGridColour);
    const QColor text = pickGridColour ? orange : grid->palette().color(QPalette::Text);
    QVERIFY(Contrast(text, QColor(0x1e, 0x1e, 0x1e)) >= 4.5);
    QVERIFY(PixelsNear(grid->viewport(), text) > 20);
    Stop(w);
}

// Fonts of the controls Qt keeps a sheet's letter size on: a spin box, the editable combo
// boxes and a grid's header, with their inner edits.
QList<QFont> FontsOf(TLark1 &w)
{
    QList<QFont> out;
    for (QWidget *c : std::initializer_list<QWidget *>{w.SPNPRTSZ, w.Contacts->CMBTYPE, w.Letters->CMBCLOSE,
                                                       w.Contacts->StringGrid1->horizontalHeader(),
                                                       w.Notes->StringGrid4->horizontalHeader()}) {
        out << c->font();
        if (auto *edit = c->findChild<QLineEdit *>())
            out << edit->font();
    }
    return out;
}

// A normal style after a "Large" one: every control has the letters of a fresh start with
// the normal style, at once.
void TestStyles::largeThenNormalStyleLooksLikeAFreshStart()
{
    CopyStyle("Air");
    CopyStyle("BlackLarge");
    {
        auto w = Start();
        ClickStyle(*w, "Air");
        Stop(w);
    }
    qApp->setStyleSheet(QString());
    auto w = Start();
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(StyleText("Air")));
    const QList<QFont> fresh = FontsOf(*w);
    QCOMPARE(fresh.size(), 8);
    // The planner's month calendar shows its month name and its six weeks whole.
    QWidget *calendar = w->Schedule->Calendar1();
    const QSize freshCalendar = calendar->size();
    QVERIFY(freshCalendar.expandedTo(calendar->minimumSizeHint()) == freshCalendar);
    ClickStyle(*w, "BlackLarge");
    const QList<QFont> large = FontsOf(*w);
    for (int i = 0; i < fresh.size(); ++i)
        QVERIFY2(large[i].pointSizeF() > fresh[i].pointSizeF(), qPrintable(QString::number(i)));
    QTRY_VERIFY(calendar->height() > freshCalendar.height());
    QCOMPARE(calendar->size().expandedTo(calendar->minimumSizeHint()), calendar->size());
    ClickStyle(*w, "Air");
    QTRY_COMPARE(calendar->size(), freshCalendar);
    const QList<QFont> again = FontsOf(*w);
    for (int i = 0; i < fresh.size(); ++i)
        QVERIFY2(again[i] == fresh[i],
                 qPrintable(QStringLiteral("%1: %2 instead of %3").arg(i).arg(again[i].toString(), fresh[i].toString())));
    // The program's own letter sizes stay: the toolbar's buttons and the help text.
    QCOMPARE(w->TSaveBtn->font().pixelSize(), 14);
    Stop(w);
}

// The help window shows the program's style as it is: the main window's look, its grid's
// selection included, stays as it was, also when no style was applied yet.
void TestStyles::showingHelpChangesNoOtherWindow()
{
    CopyStyle("Air");
    auto w = Start(true);
    QCOMPARE(qApp->styleSheet(), QString());   // a first start applies no style
    w->ClientDataSet1.Append();
    w->ClientDataSet1.FieldByName("LastName").SetAsString("Olsen");
    w->ClientDataSet1.Post();
    TableGrid *grid = w->Contacts->StringGrid1;
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    QVERIFY(!selected.isEmpty());
    const QImage before = grid->grab().toImage();
    w->ShowHelpWindow();
    QVERIFY(w->HelpWin1()->isVisible());
    QCOMPARE(qApp->styleSheet(), QString());
    QCOMPARE(grid->selectionModel()->selectedIndexes(), selected);
    QCOMPARE(grid->grab().toImage(), before);
    w->HelpWin1()->close();
    ClickStyle(*w, "Air");
    w->TabControl1->setCurrentWidget(w->Contacts);
    const QImage styled = grid->grab().toImage();
    w->ShowHelpWindow();
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(StyleText("Air")));
    QCOMPARE(grid->grab().toImage(), styled);
    w->HelpWin1()->close();
    Stop(w);
}

LARKDEX_TEST_MAIN(TestStyles)
#include "tst_styles.moc"
