// The print window: its tabs and controls, the field pickers, the recipient lists of the
// letters and labels, "Select All", "Help" and "Cancel".

#include "fixture/Fixture.h"
#include "fixture/PrintFixture.h"
#include "fixture/RecordingCanvas.h"
#include "fixture/MainWindowFixture.h"

#include "app/HelpWin.h"
#include "app/SignalClose.h"
#include "pages/LettersPage.h"
#include "platform/DateEdit.h"
#include "printing/PrintProgress.h"
#include "printing/PrntPrmpt.h"
#include "printing/RecipientList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

#include <csignal>

using namespace mainfixture;

namespace {

// Reads every row's text in row order, so a whole list can be compared with one expected string
// list; an empty list gives an empty result.
QStringList Items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Records a flag's value when a window is shown.
class ShowWatch : public QObject {
public:
    // Installs itself as an event filter on the window and keeps a reference to the flag, so the
    // flag must outlive the watch. The flag is read when the window is shown, not when the watch
    // is built.
    ShowWatch(QWidget *window, const bool &flag) : flag(flag) { window->installEventFilter(this); }
    // Stays -1 until a Show event arrives; after that it holds 1 or 0, the flag's value at the
    // latest Show.
    int flagAtShow = -1;

protected:
    // Returns false so every event, Show included, still reaches the window; the filter only
    // observes.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            flagAtShow = flag ? 1 : 0;
        return false;
    }

private:
    // A reference rather than a copy, so later changes to the flag are seen at Show time.
    const bool &flag;
};

// A button's opacity effect, or an arrow image's own opacity.
// Contacts C01, C02, ... with a city, and a letter to write to them.
QList<QVariantMap> Numbered(int n)
{
    // Last names are zero-padded to two digits, so their text order matches their number up to 99,
    // while cities count down: for i = 7 the row is "C07", "Pat", "City53". An index on City
    // therefore orders the contacts opposite to their last names.
    QList<QVariantMap> rows;
    // Numbers run from 1 to n inclusive, so n = 0 gives no rows.
    for (int i = 1; i <= n; ++i)
        rows << QVariantMap{{"LastName", QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'))},
                            {"FirstName", "Pat"},
                            {"City", QStringLiteral("City%1").arg(60 - i)}};
    return rows;
}

void WriteLetter(const QString &path)
{
    // Writes one letter row to the letters table given by path. Its body holds two lines separated
    // by a newline.
    fixture::WriteTable(path, layouts::Letters(),
                        {{{"LetterName", "Invite"},
                          {"LetterBody", "Hello there.\nSecond line"},
                          {"FrmLtrName", "Writer"},
                          {"FrmLtrCity", "Springfield"},
                          {"FrmLtrGrt", "Dear"},
                          {"frmLtrSalFmt", "Firstname Lastname"},
                          {"FrmLtrPunc", ","},
                          {"FrmLtrClose", "Sincerely"},
                          {"FrmLtrSingtre", "Wendy Writer"}}});
}

// The files of a folder, hidden ones too.
QStringList Files(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Posts a click on a widget: it waits in the queue until events are handled.
void QueueClick(QWidget *target)
{
    // The centre of the widget in its own coordinates; mapToGlobal gives the matching screen point
    // that each event also carries.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // postEvent takes the heap-allocated event and delivers it only when the event loop next runs.
    // A click posted during a job therefore lands after the job returns, unlike QTest::mouseClick,
    // which is delivered at once.
    QCoreApplication::postEvent(
        target,
        new QMouseEvent(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    // The release reports NoButton as the buttons still held, because the left button is up once
    // it is released.
    QCoreApplication::postEvent(
        target,
        new QMouseEvent(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Labels keep their opacity in a dynamic "opacity" property. Other widgets keep it in a
// QGraphicsOpacityEffect.
qreal Opacity(const QWidget *w)
{
    if (qobject_cast<const QLabel *>(w))
        return w->property("opacity").toReal();
    auto *e = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    // -1 when the widget has no opacity effect, so a comparison against 0.5 or 1.0 fails instead
    // of passing by chance.
    return e ? e->opacity() : -1;
}

}   // namespace

// Qt Test runs each private slot as a case, with init before it and cleanup after it. Each _data
// slot supplies the rows for the slot of the same name, which reads them with QFETCH.
class TestPrintWindow : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowAndControls();
    void fieldLists();
    void pickerArrows_data();
    void pickerArrows();
    void arrowHover();
    void emptyChoiceTakesEveryField();
    void recipientsOfTheShownBook();
    void recipientsUncheckedAtEveryShow();
    void helpShowsThePrintingTopic();
    void secondClickDuringAJob();
    void cancelHalfWay_data();
    void cancelHalfWay();
    void signalDuringAJob();
    void nothingToPrint_data();
    void nothingToPrint();

private:
    // Contacts are written to the address file only when the list is non-empty; an empty list
    // leaves that file unwritten. The print window is then taken from a freshly started main
    // window.
    void StartWith(const QList<QVariantMap> &contacts = {});
    // n numbered contacts and a letter, the window shown, progress at every record.
    void StartForJobs(int n);
    // w owns the main window. p points into it without owning it, so cleanup clears p once the
    // window is stopped.
    std::unique_ptr<TLark1> w;
    TPrntPrmpt1 *p = nullptr;
    // Held by value and reset in init, so the drawings recorded by one case never leak into the
    // next.
    fixture::RecordingCanvas canvas;
};

void TestPrintWindow::init()
{
    BeginCase();
    // Clears the recording, so counts such as canvas.begun start from zero in every case.
    canvas = fixture::RecordingCanvas();
}

void TestPrintWindow::cleanup()
{
    // The window is stopped while p still points into it, and p is cleared before the case ends.
    // Any error the script recorded during the case then fails it, with the messages joined into
    // the failure text.
    Stop(w);
    p = nullptr;
    EndCase();
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
}

void TestPrintWindow::StartWith(const QList<QVariantMap> &contacts)
{
    if (!contacts.isEmpty())
        fixture::WriteContacts(folder->File(layouts::AddressFile), contacts);
    // The contacts file is already written at this point, so the started window sees those
    // contacts.
    w = Start();
    w->CreateSecondaryWindows();
    // The secondary windows are created on the line above, before the print window is taken from
    // the main window.
    p = w->PrntPrmpt1();
    // By default every job draws onto the recording canvas. Cases that need a real PDF or printer
    // output replace MakeCanvas after this call.
    p->MakeCanvas = [this](const QString &) { return std::make_unique<fixture::CanvasRef>(canvas); };
}

void TestPrintWindow::StartForJobs(int n)
{
    // The letter is written before StartWith starts the window, so it is in the data folder when
    // the window opens.
    WriteLetter(folder->File(layouts::LetterFile));
    StartWith(Numbered(n));
    p->show();
    // Both delays are set after show and before any job starts, so they apply to every job in the
    // case.
    p->ProgressAfterMs = 0;
    p->ProgressStepMs = 0;
}

void TestPrintWindow::windowAndControls()
{
    StartWith();
    QCOMPARE(p->windowTitle(), QStringLiteral("Print Addresses, Schedules or Notes"));
    // The expected size is exact, so any change to the window's layout size fails here.
    QCOMPARE(p->size(), QSize(376, 452));
    // The print window opens at the main window's position.
    QCOMPARE(p->pos(), w->pos());
    QStringList tabs;
    for (int i = 0; i < p->TabControl1->count(); ++i)
        tabs << p->TabControl1->tabText(i);
    QCOMPARE(tabs, (QStringList{"Addresses", "Schedules", "Notes", "Letters", "Labels"}));
    const QList<QPair<const char *, QString>> captions{{"OKBtn", "Print"},
                                                       {"CancelBtn", "Cancel"},
                                                       {"HelpBtn", "Help"},
                                                       {"Label1", "Address Fields"},
                                                       {"Label2", "Selected Fields to Print"},
                                                       {"Label3", "Schedule File"},
                                                       {"Label4", "Selected Fields to Print"},
                                                       {"Label5", "Note File Fields"},
                                                       {"Label6", "Selected Fields to Print"},
                                                       {"Label7", "Print from Last Name:"},
                                                       {"Label8", "Print to Last Name:"},
                                                       {"CHKXMASCRD", "Christmas Card"},
                                                       {"CHKXMASGFT", "Christmas Gift"},
                                                       {"CHKBRTHCRD", "Birthday Card"},
                                                       {"CHKBRTHGFT", "Birthday Gift"},
                                                       {"CHKLTRALL", "Select All"},
                                                       {"CHKLBLALL", "Select All"}};
    // Each control is found by object name and its "text" property is read. Buttons, labels and
    // check boxes are all compared the same way.
    for (const auto &[name, caption] : captions) {
        QObject *o = fixture::Find<QObject>(p, name);
        QCOMPARE(o->property("text").toString(), caption);
    }
    const QList<QPair<const char *, QString>> hints{{"CHKXMASCRD", "Mark Name and Address to Send Christmas Card"},
                                                    {"CHKXMASGFT", "Mark Name and Address to Send Christmas Gift"},
                                                    {"CHKBRTHCRD", "Mark Name and Address to Send Birthday Card"},
                                                    {"CHKBRTHGFT", "Mark Name and Address to Send Birthday Gift"},
                                                    {"CHKLTRALL", "Select all Items"},
                                                    {"CHKLBLALL", "Select all Items"}};
    for (const auto &[name, hint] : hints) {
        auto *box = fixture::Find<QCheckBox>(p, name);
        QCOMPARE(box->toolTip(), hint);
        // Every marking box starts unchecked, and so do both "Select All" boxes.
        QVERIFY(!box->isChecked());
    }
    QCOMPARE(p->Edit1->text(), QString());
    // The range fields default to an empty start and an end of "z"; the messages in nothingToPrint
    // quote these two values.
    QCOMPARE(p->Edit2->text(), QStringLiteral("z"));
    for (const char *name : {"ListBox1", "ListBox2", "ListBox7", "ListBox8", "SelBtn1", "DelBtn", "DelAllBtn"})
        QVERIFY2(!fixture::Find<QWidget>(p, name)->accessibleName().isEmpty(), name);
    QCOMPARE(p->Label7->buddy(), p->Edit1);
    QCOMPARE(p->Label8->buddy(), p->Edit2);
    // Showing selects the "Addresses" tab; "Cancel" hides the window, which stays.
    p->TabControl1->setCurrentWidget(p->TabItem4);
    p->show();
    QCOMPARE(p->TabControl1->currentWidget(), p->TabItem1);
    fixture::Click(p, "CancelBtn");
    QVERIFY(!p->isVisible());
    // The main window still returns the same print window object after "Cancel".
    QCOMPARE(w->PrntPrmpt1(), p);
}

void TestPrintWindow::fieldLists()
{
    StartWith();
    QCOMPARE(
        Items(p->AddressFields().Available),
        (QStringList{"ID",          "LastName",   "FirstName",  "MiddleName", "Salutation", "Address",  "Address2", "City",
                     "StateProv",   "ZipCode",    "Phone1",     "Phone2",     "Email1",     "Email2",   "Comments", "Picture",
                     "LastUpdated", "SndBrthCrd", "SndBrthGft", "SndXMasCrd", "SndXMasGft", "ADBookid", "ADType"}));
    QCOMPARE(Items(p->ScheduleFields().Available),
             (QStringList{"ID", "Date", "DispDate", "BTime", "ETime", "EventDescription", "Event", "TitleBkClr", "TitleFntClr",
                          "SchdBkClr", "SchdFntClr"}));
    QCOMPARE(Items(p->NoteFields().Available),
             (QStringList{"ID", "NoteName", "NoteDescription", "Note", "URL1", "URL2", "URL3"}));
    // Each available list starts with its first row current, so "Add" works before the user picks
    // anything.
    for (QListWidget *l : {p->AddressFields().Available, p->ScheduleFields().Available, p->NoteFields().Available})
        QCOMPARE(l->currentRow(), 0);
    for (QListWidget *l : {p->AddressFields().Chosen, p->ScheduleFields().Chosen, p->NoteFields().Chosen})
        QCOMPARE(l->count(), 0);
    // Only the first 15 of the 16 headers are compared. The blank entries fall at the positions of
    // Address2 and Comments in the address field list.
    QCOMPARE(p->ADDRHDR_ARR.size(), 16);
    QCOMPARE(p->ADDRHDR_ARR.mid(0, 15),
             (QStringList{"ID", "Last Name", "First Name", "Middle Name", "Salutation", "Address", "", "City", "State/Prov.",
                          "Zip Code", "Telephone 1", "Telephone 2", "EMail 1", "EMail 2", ""}));
    // Date and DispDate both take the header "Date".
    QCOMPARE(p->SCHDHDR_ARR.mid(0, 8), (QStringList{"ID", "Date", "Date", "Begin Time", "End Time", "Description", "Event", ""}));
    QCOMPARE(p->NOTEHDR_ARR.mid(0, 8), (QStringList{"ID", "Note Name", "Description", "Note", "URL 1", "URL 2", "URL 3", ""}));
}

void TestPrintWindow::pickerArrows_data()
{
    QTest::addColumn<QString>("available");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("add");
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QString>("clear");
    // clang-format off
    QTest::newRow("Addresses") << "ListBox1" << "ListBox2" << "SelBtn1" << "DelBtn" << "DelAllBtn";
    QTest::newRow("Schedules") << "ListBox3" << "ListBox4" << "SelBtn2" << "DelBtn2" << "DelAllBtn2";
    QTest::newRow("Notes") << "ListBox5" << "ListBox6" << "SelBtn3" << "DelBtn3" << "DelAllBtn3";
    // clang-format on
}

void TestPrintWindow::pickerArrows()
{
    QFETCH(QString, available);
    QFETCH(QString, chosen);
    QFETCH(QString, add);
    QFETCH(QString, remove);
    QFETCH(QString, clear);
    StartWith();
    auto *from = fixture::Find<QListWidget>(p, available);
    auto *to = fixture::Find<QListWidget>(p, chosen);
    const QStringList all = Items(from);
    // Add takes the selected field and moves the selection on.
    fixture::Click(p, add);
    // Two clicks take rows 0 and 1 and leave row 2 current.
    fixture::Click(p, add);
    QCOMPARE(Items(to), all.mid(0, 2));
    QCOMPARE(from->currentRow(), 2);
    // A field already chosen is not taken twice, and the selection stays.
    from->setCurrentRow(1);
    fixture::Click(p, add);
    QCOMPARE(Items(to), all.mid(0, 2));
    QCOMPARE(from->currentRow(), 1);
    // The last field keeps the selection on it.
    from->setCurrentRow(all.size() - 1);
    fixture::Click(p, add);
    QCOMPARE(from->currentRow(), all.size() - 1);
    QCOMPARE(Items(to), (QStringList{all[0], all[1], all.last()}));
    // Nothing selected: add and remove change nothing.
    from->clearSelection();
    to->clearSelection();
    fixture::Click(p, add);
    fixture::Click(p, remove);
    QCOMPARE(to->count(), 3);
    // Remove takes the selected chosen field away (on every tab).
    to->setCurrentRow(1);
    fixture::Click(p, remove);
    QCOMPARE(Items(to), (QStringList{all[0], all.last()}));
    // "Clear" empties the chosen list, and the available list is still whole. Adding copies fields
    // and does not move them.
    fixture::Click(p, clear);
    QCOMPARE(to->count(), 0);
    QCOMPARE(Items(from), all);
}

void TestPrintWindow::arrowHover()
{
    StartWith();
    p->show();
    // Hovered arrows paint their glyph, and nothing complains of two painters on one device.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QPainter")));
    QList<QToolButton *> arrows;
    // Three pickers with three arrows each: nine buttons in all.
    for (const TFieldPicker *picker : {&p->AddressFields(), &p->ScheduleFields(), &p->NoteFields()})
        arrows << picker->AddButton << picker->RemoveButton << picker->ClearButton;
    for (QToolButton *b : arrows) {
        auto *image = b->findChild<QLabel *>();
        QVERIFY(image);
        // At rest, both the button's effect and its image stand at 0.5. Entering the button raises
        // both to 1.0.
        QCOMPARE(Opacity(b), 0.5);
        QCOMPARE(Opacity(image), 0.5);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(b, &enter);
        QCOMPARE(Opacity(b), 1.0);
        QCOMPARE(Opacity(image), 1.0);
        // The page holding the button is made current so that grab renders it as shown.
        p->TabControl1->setCurrentWidget(b->parentWidget());
        const QImage shot = b->grab().toImage();
        // The centre pixel must be clearly blue: its blue channel must exceed its red channel by
        // more than 40. On failure the pixel is printed in hex.
        const QRgb glyph = shot.pixel(shot.width() / 2, shot.height() / 2);
        QVERIFY2(qBlue(glyph) > qRed(glyph) + 40, qPrintable(QString::number(glyph, 16)));   // the arrow's blue
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
        // After Leave, only the image's opacity is checked.
        QCOMPARE(Opacity(image), 0.5);
    }
    // Each arrow image is a child of its own button.
    QCOMPARE(p->AddressFields().RemoveImage->parentWidget(), p->AddressFields().RemoveButton);
    QCOMPARE(p->NoteFields().ClearImage->parentWidget(), p->NoteFields().ClearButton);
}

void TestPrintWindow::emptyChoiceTakesEveryField()
{
    StartWith({{{"LastName", "Solo"}}});
    p->show();
    // Nothing is chosen, so "Print" first fills the chosen list with every address field.
    fixture::Click(p, "OKBtn");
    QCOMPARE(Items(p->AddressFields().Chosen), Items(p->AddressFields().Available));
    // ADDR_ARR maps each chosen column to its index in the available list. With every field taken
    // in order, that map is 0 to 22.
    QCOMPARE(p->ADDR_ARR.size(), 23);
    for (int i = 0; i < 23; ++i)
        QCOMPARE(p->ADDR_ARR[i], i);
    // Every field has its column: 23 fields take four header lines (6, 6, 6 and 5).
    QCOMPARE(p->Engine.PRINT_Y, 1.24_in);
    QCOMPARE(canvas.Find("Solo").size(), 1);
    QCOMPARE(canvas.Find("*DEFAULT").size(), 1);   // ADBookid, beyond the header slots
    // The schedule and notes tabs fill their own lists the same way; with no note there is
    // nothing to print, and the status line says so.
    p->TabControl1->setCurrentWidget(p->TabItem3);
    fixture::Click(p, "OKBtn");
    QCOMPARE(Items(p->NoteFields().Chosen), Items(p->NoteFields().Available));
    // The note attempt began no canvas; the single begun canvas is the address job's.
    QCOMPARE(canvas.begun, 1);
    QCOMPARE(w->Label34->text(), QStringLiteral("Nothing printed: there is no note."));
}

void TestPrintWindow::recipientsOfTheShownBook()
{
    // The contact in book "Work" appears in neither list, because only the shown book's contacts
    // are listed. "Nameless" has no last name, so its text is empty even though it has a first
    // name.
    StartWith({{{"LastName", "Baker"}, {"FirstName", "Ann"}},
               {{"LastName", "Adams"}},
               {{"FirstName", "Nameless"}},
               {{"LastName", "Elsewhere"}, {"ADBookid", "Work"}}});
    p->show();
    for (TRecipientList *list : {p->Recipients7, p->Recipients8}) {
        QStringList texts;
        QList<qint64> tags;
        for (int i = 0; i < list->Count(); ++i) {
            texts << list->Text(i);
            tags << list->Tag(i);
            QVERIFY(!list->Checked(i));
        }
        // The contacts table's order; the ID in each Tag, also without a last name.
        QCOMPARE(texts, (QStringList{"", "Adams", "Baker - Ann"}));
        // The tags are the contacts' IDs, given in writing order 1 to 3.
        QCOMPARE(tags, (QList<qint64>{3, 2, 1}));
        // The model's TagRole data gives the same ID as Tag.
        QCOMPARE(list->data(list->index(2), TRecipientList::TagRole).toLongLong(), 1);
    }
    QCOMPARE(p->ListBox7->model(), p->Recipients7);
    QCOMPARE(p->ListBox8->model(), p->Recipients8);
    // A contact added while the window is shown waits for the next showing.
    TClientTable &t = w->ClientDataSet1;
    // A new contact is appended through the table while the window is shown.
    t.Append();
    t.FieldByName("LastName").SetAsString("Newcomer");
    t.Post();
    p->show();
    // A show while already visible keeps the old list. Only a hide followed by a show rebuilds it,
    // which picks up the fourth contact.
    QCOMPARE(p->Recipients7->Count(), 3);
    p->hide();
    p->show();
    QCOMPARE(p->Recipients7->Count(), 4);
    // The contacts table was not moved by the list.
    QCOMPARE(t.FieldByName("LastName").AsString(), QStringLiteral("Newcomer"));
}

void TestPrintWindow::recipientsUncheckedAtEveryShow()
{
    StartWith({{{"LastName", "Ames"}}, {{"LastName", "Bell"}}, {{"LastName", "Cole"}}});
    p->show();
    // The letters "Select All" checks every letter recipient and leaves the label list untouched.
    p->CHKLTRALL->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(p->Recipients7->Checked(i));
        QVERIFY(!p->Recipients8->Checked(i));
    }
    p->CHKLBLALL->setChecked(true);
    // One label row is unchecked directly through the model's CheckStateRole.
    p->Recipients8->setData(p->Recipients8->index(1), Qt::Unchecked, Qt::CheckStateRole);
    QVERIFY(!p->Recipients8->Checked(1));
    // Unchecking "Select All" unchecks every row of its list.
    p->CHKLTRALL->setChecked(false);
    QVERIFY(!p->Recipients7->Checked(0));
    p->CHKLTRALL->setChecked(true);
    // "Select All" is left checked on purpose, to show that the next showing resets it.
    p->hide();
    p->show();
    // Rebuilt lists start unchecked, and "Select All" shows it; a click on it checks them all.
    QVERIFY(!p->CHKLTRALL->isChecked());
    QVERIFY(!p->CHKLBLALL->isChecked());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!p->Recipients7->Checked(i));
        QVERIFY(!p->Recipients8->Checked(i));
    }
    // click toggles the box and emits its signals, as a user's click would, so every row is
    // checked again.
    p->CHKLTRALL->click();
    for (int i = 0; i < 3; ++i)
        QVERIFY(p->Recipients7->Checked(i));
    QVERIFY(p->Recipients7->flags(p->Recipients7->index(0)) & Qt::ItemIsUserCheckable);
}

void TestPrintWindow::helpShowsThePrintingTopic()
{
    StartWith();
    p->show();
    QVERIFY(!w->HelpWin1()->isVisible());
    // The help window picks its topic as it is shown: the flag must be up by then.
    ShowWatch watch(w->HelpWin1(), w->FRMPRNT_FLG);
    fixture::Click(p, "HelpBtn");
    QVERIFY(w->HelpWin1()->isVisible());
    // The help window is not modal, and the print window stays visible beside it.
    QVERIFY(!w->HelpWin1()->isModal());
    QCOMPARE(watch.flagAtShow, 1);
    QVERIFY(p->isVisible());
}

void TestPrintWindow::secondClickDuringAJob()
{
    StartForJobs(30);
    int jobs = 0;
    QString label;
    bool shown = false, enabled = true;
    // Each job counts itself and writes a real PDF under ROOTPATH named after the job's title.
    p->MakeCanvas = [&](const QString &title) {
        ++jobs;
        auto c = std::make_unique<fixture::Hooked<TPdfCanvas>>(w->ROOTPATH + "/" + title + ".pdf");
        // Only the 40th draw call, partway into the job, records the progress dialog and the
        // button state and then tries to interfere.
        c->BeforeDraw = [&](int drawn, const QString &) {
            if (drawn != 40)
                return;
            auto *dialog = p->findChild<QProgressDialog *>("PrintProgress");
            shown = dialog && dialog->isVisible();
            label = dialog ? dialog->labelText() : QString();
            enabled = p->OKBtn->isEnabled();
            // "Print" again, by mouse and by the handler itself; typing into the window; and
            // a click that waits in the queue until the job is over.
            QTest::mouseClick(p->OKBtn, Qt::LeftButton);
            p->OKBtnClick();
            QTest::keyClicks(p->Edit1, "typed");
            QueueClick(p->OKBtn);
        };
        return c;
    };
    p->CHKLTRALL->setChecked(true);
    p->TabControl1->setCurrentWidget(p->TabItem4);
    fixture::Click(p, "OKBtn");
    // Runs the posted press and release after the job; the job count checked next includes any job
    // they could start.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // One job, one PDF written once, its 30 letters whole; the job showed how far it was.
    QCOMPARE(jobs, 1);
    // Exactly one PDF exists, named after the job's title.
    QCOMPARE(Files(folder->Path()).filter(".pdf"), QStringList{"Print Form letters - Larkdex.pdf"});
    QCOMPARE(fixture::PdfInfo(folder->File("Print Form letters - Larkdex.pdf"), "Pages"), QStringLiteral("30"));
    QVERIFY(shown);
    QCOMPARE(label, QStringLiteral("Letter 4 of 30"));
    QVERIFY(!enabled);
    // The keys typed during the job left the range field empty.
    QCOMPARE(p->Edit1->text(), QString());
    QVERIFY(p->OKBtn->isEnabled());
    // Once the job ends, the progress dialog is gone, "Print" is enabled again and no job is held.
    QVERIFY(!p->findChild<QProgressDialog *>("PrintProgress"));
    QVERIFY(!p->Job());
}

void TestPrintWindow::cancelHalfWay_data()
{
    // tab indexes the tab array in cancelHalfWay; printer picks a printer canvas over a PDF
    // canvas.
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("printer");
    QTest::newRow("names and addresses, to a PDF") << 0 << false;
    QTest::newRow("form letters, to a PDF") << 3 << false;
    QTest::newRow("form letters, to a printer") << 3 << true;
}

void TestPrintWindow::cancelHalfWay()
{
    QFETCH(int, tab);
    QFETCH(bool, printer);
    // With 60 contacts, the cancel at draw 60 comes partway through each job.
    StartForJobs(60);
    TClientTable &t = w->ClientDataSet1;
    // The table is indexed on City and placed on C07, so that its index, filter and current record
    // can be checked after the cancelled job.
    t.SetIndexFieldNames("City");
    QVERIFY(t.Locate("LastName", "C07"));
    const qint64 id = t.FieldByName("ID").AsLargeInt();
    // A printer that writes its document to a file, and an older printout where the job goes.
    QPrinter device(QPrinter::HighResolution);
    // The printer writes its document to a PDF file, so its output can be checked like the PDF
    // jobs.
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(folder->File("printer.pdf"));
    QWidget *tabs[] = {p->TabItem1, p->TabItem2, p->TabItem3, p->TabItem4, p->TabItem5};
    const QString title = tab == 0 ? QStringLiteral("Name and Address Report") : QStringLiteral("Print Form letters - Larkdex");
    // The older printout sits at the path this job would write: the printer's output file, or the
    // PDF named after the title.
    const QString older = printer ? device.outputFileName() : folder->File(title + ".pdf");
    {
        QFile f(older);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an older printout");
    }
    int cancelledAt = -1, drawn = 0;
    auto hook = [&](int n, const QString &) {
        // drawn counts draw calls, so the number of calls made after the cancel can be bounded.
        drawn = n + 1;
        // Clicks the progress dialog's Cancel button once, at draw 60. After that, cancelledAt
        // being non-negative returns early; the later value of 1000 keeps the second run
        // uncancelled in the same way.
        if (n != 60 || cancelledAt >= 0)
            return;
        cancelledAt = n;
        auto *dialog = p->findChild<QProgressDialog *>("PrintProgress");
        QVERIFY(dialog && dialog->isVisible());
        QPushButton *cancel = dialog->findChild<QPushButton *>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
    p->MakeCanvas = [&](const QString &title) -> std::unique_ptr<TCanvas> {
        if (printer) {
            auto c = std::make_unique<fixture::Hooked<TPrinterCanvas>>(device);
            c->BeforeDraw = hook;
            return c;
        }
        auto c = std::make_unique<fixture::Hooked<TPdfCanvas>>(w->ROOTPATH + "/" + title + ".pdf");
        c->BeforeDraw = hook;
        return c;
    };
    p->CHKLTRALL->setChecked(true);
    // Only LastName and City are chosen for the address report.
    fixture::ChooseFields(p->AddressFields(), {"LastName", "City"});
    p->TabControl1->setCurrentWidget(tabs[tab]);
    fixture::Click(p, "OKBtn");
    // The job ended at the next record: nothing was sent, the older printout is as it was.
    QCOMPARE(cancelledAt, 60);
    // Fewer than 20 draw calls may follow the cancel.
    QVERIFY2(drawn - cancelledAt < 20, qPrintable(QString::number(drawn)));
    QCOMPARE(w->Label34->text(), QStringLiteral("Printing cancelled: nothing was sent."));
    QCOMPARE(FileBytes(older), QByteArray("an older printout"));
    // The only PDF left in the folder is the older printout.
    QCOMPARE(Files(folder->Path()).filter(".pdf"), QStringList{QFileInfo(older).fileName()});
    // The contacts table is as it was, as after an error; the window takes the next job.
    QCOMPARE(t.Filter(), QStringLiteral("[ADBookid] = '*DEFAULT'"));
    QCOMPARE(t.IndexFieldNames(), QStringLiteral("City"));
    QCOMPARE(t.FieldByName("ID").AsLargeInt(), id);
    QVERIFY(p->OKBtn->isEnabled());
    QCOMPARE(p->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!p->findChild<QProgressDialog *>("PrintProgress"));
    cancelledAt = 1000;   // no cancel this time
    fixture::Click(p, "OKBtn");
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    // A second PDF job does not overwrite the title's file but writes it with " (2)" added. The
    // printer overwrites its own output file.
    const QString written = printer ? older : folder->File(title + " (2).pdf");
    // The report takes 2 pages for 60 contacts with two fields. The letters take one page per
    // contact.
    QCOMPARE(fixture::PdfInfo(written, "Pages"), tab == 0 ? QStringLiteral("2") : QStringLiteral("60"));
    // The status line ends with the written path and a full stop.
    QVERIFY2(w->Label34->text().endsWith(written + "."), qPrintable(w->Label34->text()));
}

void TestPrintWindow::signalDuringAJob()
{
    StartForJobs(30);
    p->MakeCanvas = [&](const QString &title) {
        auto c = std::make_unique<fixture::Hooked<TPdfCanvas>>(w->ROOTPATH + "/" + title + ".pdf");
        // SIGTERM is raised from inside the 40th draw call, while the job is running.
        c->BeforeDraw = [](int drawn, const QString &) {
            if (drawn == 40)
                std::raise(SIGTERM);
        };
        return c;
    };
    p->CHKLTRALL->setChecked(true);
    p->TabControl1->setCurrentWidget(p->TabItem4);
    // As in the program: the signal closes the open windows, and the close itself runs
    // where the program is idle again, after the job.
    bool closed = false, jobAtClose = true;
    QString saidAtClose;
    QEventLoop program;
    {
        // Scoped, so its handlers last only while the loop below runs. The second handler stands
        // for the close: it records whether a job was still held and what the status line said,
        // then quits the loop.
        TSignalClose signalClose;
        signalClose.SetHandlers([] {},
                                [&] {
                                    closed = true;
                                    jobAtClose = p->Job() != nullptr;
                                    saidAtClose = w->Label34->text();
                                    program.quit();
                                });
        // A zero-delay timer starts the job inside the running loop, as a click would in the
        // program.
        QTimer::singleShot(0, p, [this] { fixture::Click(p, "OKBtn"); });
        // Quits the loop after 20 seconds if the close never runs; closed then stays false and the
        // case fails.
        QTimer::singleShot(20000, &program, &QEventLoop::quit);
        program.exec();
    }
    QVERIFY(closed);
    // The job had ended before the close handler ran.
    QVERIFY(!jobAtClose);
    // The job stopped at the signal, and sent nothing.
    QCOMPARE(saidAtClose, QStringLiteral("Printing cancelled: nothing was sent."));
    QCOMPARE(Files(folder->Path()).filter(".pdf"), QStringList{});
}

void TestPrintWindow::nothingToPrint_data()
{
    QTest::addColumn<int>("tab");
    // boxes are the marking boxes to check, from goes into the range start, contacts writes one
    // contact "Ames" marked for Christmas Card, gone deletes the checked recipient, and said is
    // the expected status line.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("contacts");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QString>("said");
    QTest::newRow("no contact") << 0 << QStringList{} << "" << false << false << "Nothing printed: there is no contact.";
    // Ames is marked for Christmas Card but not Birthday Gift. With both boxes checked, he is
    // skipped.
    QTest::newRow("every contact skipped by the boxes")
        << 0 << QStringList{"CHKXMASCRD", "CHKBRTHGFT"} << "" << true << false
        << "Nothing printed: no contact is marked for Christmas Card and Birthday Gift.";
    // "Ames" sorts before "B", so it falls outside a range that starts at "B".
    QTest::newRow("a range and a box") << 0 << QStringList{"CHKXMASGFT"} << "B" << true << false
                                       << "Nothing printed: no contact between \"B\" and \"z\" is marked for Christmas Gift.";
    QTest::newRow("empty schedule") << 1 << QStringList{} << "" << true << false << "Nothing printed: the schedule is empty.";
    QTest::newRow("no note") << 2 << QStringList{} << "" << true << false << "Nothing printed: there is no note.";
    QTest::newRow("no recipient checked") << 4 << QStringList{} << "" << true << false
                                          << "Nothing printed: no recipient is checked.";
    QTest::newRow("the checked recipient is gone")
        << 3 << QStringList{} << "" << true << true << "Nothing printed: the checked recipient is no longer in the contacts.";
}

void TestPrintWindow::nothingToPrint()
{
    QFETCH(int, tab);
    QFETCH(QStringList, boxes);
    QFETCH(QString, from);
    QFETCH(bool, contacts);
    QFETCH(bool, gone);
    QFETCH(QString, said);
    StartWith(contacts ? QList<QVariantMap>{{{"LastName", "Ames"}, {"SndXMasCrd", true}}} : QList<QVariantMap>{});
    // Jobs get a real PDF path under ROOTPATH, so any file a job wrote would show in the folder
    // check at the end.
    p->MakeCanvas = [this](const QString &title) { return CanvasForJob(nullptr, w->ROOTPATH + "/" + title + ".pdf"); };
    p->show();
    for (const QString &box : boxes)
        fixture::Find<QCheckBox>(p, box)->setChecked(true);
    p->Edit1->setText(from);
    if (gone) {
        // The recipient is checked and then its contact is deleted while the window stays shown.
        // The list is not rebuilt, so it still holds the deleted contact.
        p->Recipients7->SetChecked(0, true);
        QVERIFY(w->ClientDataSet1.Locate("LastName", "Ames"));
        w->ClientDataSet1.Delete();
    }
    QWidget *tabs[] = {p->TabItem1, p->TabItem2, p->TabItem3, p->TabItem4, p->TabItem5};
    p->TabControl1->setCurrentWidget(tabs[tab]);
    fixture::Click(p, "OKBtn");
    // No page, no file: the status line says why.
    QCOMPARE(w->Label34->text(), said);
    // Every row leaves the folder without a PDF.
    QCOMPARE(Files(folder->Path()).filter(".pdf"), QStringList{});
}

LARKDEX_TEST_MAIN(TestPrintWindow)
#include "tst_printwindow.moc"
