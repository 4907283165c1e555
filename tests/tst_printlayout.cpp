// What every job draws stays in the space it owns: a report's value in its column, a label's
// lines in their label, a letter within the page's margin, nothing over other text or off
// the page, also with long values and large letters; and every script drawn as written.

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
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

using namespace mainfixture;
using fixture::RecordingCanvas;

namespace {

enum Job { Addresses, Schedule, Notes, Letters, Labels };

const QString kLongCity = QStringLiteral("Llanfairpwllgwyngyllgogerychwyrndrobwll");
const QString kWide = QString(15, QLatin1Char('W'));

QString Words(int n)
{
    QStringList words;
    for (int i = 0; i < n; ++i)
        words << QStringLiteral("word%1").arg(i);
    return words.join(QLatin1Char(' '));
}

bool IsRule(const RecordingCanvas::Text &t) { return !t.text.isEmpty() && t.text.count(QLatin1Char('-')) == t.text.size(); }

QString Where(const RecordingCanvas::Text &t)
{
    const QRectF b = t.Box();
    return QStringLiteral("\"%1\" on page %2 at %3,%4 to %5,%6")
        .arg(t.text)
        .arg(t.page)
        .arg(b.left())
        .arg(b.top())
        .arg(b.right())
        .arg(b.bottom());
}

}   // namespace

class TestPrintLayout : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nothingCrossesItsSpace_data();
    void nothingCrossesItsSpace();
    void rightToLeftDrawnShaped();

private:
    void StartWith(const QList<QVariantMap> &contacts);
    std::unique_ptr<TLark1> w;
    TPrntPrmpt1 *p = nullptr;
    std::unique_ptr<RecordingCanvas> canvas;
};

void TestPrintLayout::init()
{
    BeginCase();
    canvas = std::make_unique<RecordingCanvas>();
}

void TestPrintLayout::cleanup()
{
    Stop(w);
    p = nullptr;
    folder.reset();
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
}

void TestPrintLayout::StartWith(const QList<QVariantMap> &contacts)
{
    fixture::WriteContacts(folder->File(layouts::AddressFile), contacts);
    w = Start();
    w->CreateSecondaryWindows();
    p = w->PrntPrmpt1();
    p->MakeCanvas = [this](const QString &) { return std::make_unique<fixture::CanvasRef>(*canvas); };
    p->show();
}

void TestPrintLayout::nothingCrossesItsSpace_data()
{
    QTest::addColumn<int>("job");
    QTest::addColumn<int>("multiplier");
    QTest::newRow("wide letters, names and addresses") << int(Addresses) << 7;
    QTest::newRow("long memo, schedule") << int(Schedule) << 7;
    QTest::newRow("long descriptions and lines, notes") << int(Notes) << 5;
    QTest::newRow("long city and body, letter") << int(Letters) << 4;
    QTest::newRow("30 labels a sheet, font 50") << int(Labels) << 4;
}

void TestPrintLayout::nothingCrossesItsSpace()
{
    QFETCH(int, job);
    QFETCH(int, multiplier);
    fixture::WriteTable(folder->File(layouts::ScheduleFile), layouts::Schedule(),
                        {{{"Date", "3/6/2024"},
                          {"DispDate", "3/6/2024"},
                          {"BTime", "9:00:00 AM"},
                          {"ETime", "10:00:00 AM"},
                          {"EventDescription", "Annual general meeting of the society"},
                          {"Event", Words(12) + "\n" + Words(20)},
                          {"TitleBkClr", qint64(4293324794)},
                          {"TitleFntClr", qint64(4278190080)},
                          {"SchdBkClr", qint64(4294967295)},
                          {"SchdFntClr", qint64(4278190335)}}});
    QStringList noteLines;
    for (int i = 0; i < 8; ++i)
        noteLines << Words(30);
    fixture::WriteTable(folder->File(layouts::NoteFile), layouts::Notes(),
                        {{{"NoteName", "Travel plans for the summer"},
                          {"NoteDescription", Words(15)},
                          {"Note", noteLines.join('\n')},
                          {"URL1", "https://example.org/" + Words(8)},
                          {"URL2", "https://example.org/b"},
                          {"URL3", "https://example.org/" + Words(8)}}});
    fixture::WriteTable(folder->File(layouts::LetterFile), layouts::Letters(),
                        {{{"LetterName", "Invite"},
                          {"LetterBody", "Short line.\n" + Words(60) + ".\n" + Words(3)},
                          {"FrmLtrName", "Writer"},
                          {"FrmLtAName", "Wendy"},
                          {"FrmLtrAddress", "1 Main St"},
                          {"FrmLtrCity", kLongCity},
                          {"FrmLtrState", "Gwynedd"},
                          {"FrmLtrZip", "LL615UJ"},
                          {"FrmLtrGrt", "To Whom it may concern"},
                          {"frmLtrSalFmt", "Firstname Lastname"},
                          {"FrmLtrPunc", ":"},
                          {"FrmLtrClose", "With the very best of regards"},
                          {"FrmLtrSingtre", "Wendy Writer of " + kLongCity.left(10)}}});
    QList<QVariantMap> contacts;
    for (int i = 0; i < 30; ++i)
        contacts << QVariantMap{
            {"LastName", kWide + QString::number(i)}, {"FirstName", kWide}, {"MiddleName", kWide},    {"Salutation", "Mr."},
            {"Address", kWide + " " + kWide},         {"City", kLongCity},  {"StateProv", "Gwynedd"}, {"ZipCode", "LL615UJ"},
            {"Email1", kWide + "@example.org"}};
    if (job == Schedule)
        canvas = std::make_unique<RecordingCanvas>(840, 1090);
    StartWith(contacts);
    w->Letters->DateEdit1x->SetDate(QDate(2024, 3, 5));
    w->SPNPRTSZ->setValue(multiplier);
    auto *labels = fixture::Find<TLabelSettings>(w.get(), "Panel9");
    labels->SPNLBLROWS->setValue(10);
    labels->SPNLBLCOLS->setValue(3);
    labels->SPNFNTSZE->setValue(50);
    QWidget *tabs[] = {p->TabItem1, p->TabItem2, p->TabItem3, p->TabItem4, p->TabItem5};
    if (job == Addresses) {
        fixture::ChooseFields(p->AddressFields(), {"LastName", "FirstName", "MiddleName", "Address", "City", "Email1"});
    }
    p->CHKLTRALL->setChecked(true);
    p->CHKLBLALL->setChecked(true);
    p->TabControl1->setCurrentWidget(tabs[job]);
    fixture::Click(p, "OKBtn");
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    QVERIFY(canvas->texts.size() > 20);

    const int width = canvas->PageWidth(), height = canvas->PageHeight();
    // The space each text owns, by job.
    auto owned = [&](const RecordingCanvas::Text &t) -> QRectF {
        const QRectF page(0, 0, width, height);
        switch (job) {
        case Addresses:
        case Schedule:
        case Notes: {
            // Columns from x 40 in steps of 1.35, 1.05 or 1.4 inches; the last one of a line
            // reaches to the page's edge.
            const int step = job == Addresses ? 135 : job == Schedule ? 105 : 140;
            if (t.x < 40 || (t.x - 40) % step != 0 || t.y < 58)
                return page;   // the page header's date, time, page number and title
            const int next = t.x + step;
            return QRectF(t.x, 0, (next > width ? width : next) - t.x, height);
        }
        case Letters:
            return QRectF(0, 0, width - 25, height);   // a quarter inch from the right edge
        case Labels: {
            // 10 x 3 labels, every millimetre setting 1.
            const double mm = 100 / 25.4;
            const double cellW = (8.3 * 25.4 - 1 - 3) / 3, cellH = (10.8 * 25.4 - 1 - 10) / 10;
            for (int c = 1; c <= 3; ++c)
                for (int r = 1; r <= 10; ++r) {
                    const QRectF cell((1 + cellW * (c - 1) + c) * mm, (1 + cellH * (r - 1) + r) * mm, cellW * mm, cellH * mm);
                    if (cell.adjusted(-0.5, -0.5, 0.5, 0.5).contains(QPointF(t.x, t.y)))
                        return cell.adjusted(0, 0, 0.5, 0.5);   // to the unit its edge is drawn in
                }
            return QRectF();
        }
        }
        return page;
    };
    for (const auto &t : canvas->texts) {
        const QRectF box = t.Box();
        QVERIFY2(box.left() >= 0 && box.top() >= 0 && box.right() <= width && box.bottom() <= height,
                 qPrintable("off the page: " + Where(t)));
        const QRectF space = owned(t);
        const bool inside = box.left() >= space.left() && box.right() <= space.right() && box.top() >= space.top() &&
            box.bottom() <= space.bottom();
        QVERIFY2(inside,
                 qPrintable(QStringLiteral("out of its space %1,%2 to %3,%4: %5")
                                .arg(space.left())
                                .arg(space.top())
                                .arg(space.right())
                                .arg(space.bottom())
                                .arg(Where(t))));
    }
    // No text stands over another (the rule under the column headers is a line, not text);
    // widths are placed in whole units, so a part of a unit may be shared.
    for (int i = 0; i < canvas->texts.size(); ++i) {
        const auto &a = canvas->texts[i];
        for (int j = i + 1; j < canvas->texts.size(); ++j) {
            const auto &b = canvas->texts[j];
            if (a.page != b.page || IsRule(a) || IsRule(b) || a.text.isEmpty() || b.text.isEmpty())
                continue;
            const QRectF both = a.Box().intersected(b.Box());
            QVERIFY2(both.width() <= 0.5 || both.height() <= 0.5, qPrintable(Where(a) + " over " + Where(b)));
        }
    }
    // The text itself is never changed: where it is cut, what is drawn begins it and says so.
    const QString ellipsis = QStringLiteral("\u2026");
    QVERIFY(std::any_of(canvas->texts.begin(), canvas->texts.end(), [&](const auto &t) { return t.text.endsWith(ellipsis); }));
    if (job == Letters) {
        // The whole body is there, on more lines, and the state and zip moved under the city.
        const QString body = canvas->Strings().join(' ');
        QVERIFY(body.contains("word0 word1"));
        QVERIFY(body.contains("word59"));
        QCOMPARE(canvas->Find("Gwynedd").value(0).x, 600);
    }
    if (job == Labels) {
        // The second and third lines do not fit under the first on these labels: said.
        QCOMPARE(w->Label34->text(),
                 QStringLiteral("Print Labels - Larkdex: 30 labels printed on 1 sheet; 30 labels "
                                "were cut short: not all their lines fit on them."));
    }
}

void TestPrintLayout::rightToLeftDrawnShaped()
{
    const QString arabic = QStringLiteral("عبد الله");
    StartWith({{{"LastName", arabic}, {"FirstName", QStringLiteral("محمد")}, {"City", QStringLiteral("Ελληνικά")}},
               {{"LastName", QStringLiteral("Ærøskøbing")}, {"FirstName", QStringLiteral("Zoë")}}});
    p->MakeCanvas = [this](const QString &title) { return CanvasForJob(nullptr, w->ROOTPATH + "/" + title + ".pdf"); };
    fixture::ChooseFields(p->AddressFields(), {"LastName", "FirstName", "City"});
    fixture::Click(p, "OKBtn");
    const QString text = fixture::PdfText(folder->File("Name and Address Report.pdf"));
    QVERIFY(!text.isEmpty());
    // The joined forms of the Arabic letters are drawn (they read back as presentation
    // forms), in reading order from the right: as written once folded back (the reader puts
    // blanks between some of the joined glyphs).
    QVERIFY2(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF; }),
             qPrintable(text));
    QString folded = text.normalized(QString::NormalizationForm_KC);
    for (QChar mark : {QChar(0x202A), QChar(0x202B), QChar(0x202C), QChar(0x202D), QChar(0x202E), QChar(u' ')})
        folded.remove(mark);
    QVERIFY2(folded.contains(QString(arabic).remove(u' ')), qPrintable(folded));
    QVERIFY(folded.contains(QStringLiteral("محمد")));
    for (const char *s : {"Ελληνικά", "Ærøskøbing", "Zoë"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
}

LARKDEX_TEST_MAIN(TestPrintLayout)
#include "tst_printlayout.moc"
