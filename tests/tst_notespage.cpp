// The "Notes" page of the real main window: web addresses, the note's picture, "Save".

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/PhotoFm.h"
#include "pages/ContactsPage.h"
#include "pages/NotesPage.h"
#include "pages/PictureControl.h"
#include "platform/TableGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace mainfixture;

// Every case starts a fresh main window in w through StartOnNotes and checks the notes table
// w->ClientDataSet3, and some also check Notes.cds read back from the data folder; cleanup passes
// the window to Stop even when a case fails partway.
class TestNotesPage : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void webAddressOpened_data();
    void webAddressOpened();
    void goodAddressWithdrawsTheRefusal();
    void pictureFollowsTheRecordAndStaysNull();
    void pictureLoadedFromFile();
    void unreadablePictureFileIsReported();
    void unreadableStoredPictureIsSaid();
    void pictureViewedLarge();
    void saveKeepsTheSavedNoteCurrent();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    QString PictureFile(const char *name, QRgb colour) const;
    void SeedNotes();
    void StartOnNotes();
    void ClickSave();
    std::unique_ptr<TLark1> w;
};

void TestNotesPage::init()
{
    // The list of addresses handed to the opener is emptied before each case, so a count of one
    // opened address covers only what that case opened.
    fixture::OpenedUrls().clear();
    BeginCase();
}

void TestNotesPage::cleanup()
{
    Stop(w);
    EndCase();
}

// Writes a 24 by 16 image of a single colour into the data folder and returns its full path, so
// the scripted open-file dialog can answer with it.
QString TestNotesPage::PictureFile(const char *name, QRgb colour) const
{
    QImage img(24, 16, QImage::Format_ARGB32);
    img.fill(colour);
    const QString path = Path(QString::fromLatin1(name));
    img.save(path);
    return path;
}

// Three notes in name order: A red with an 8 by 8 red picture, B plain with no Picture1, and C
// blue with a blue one. The cases rely on this order for next and previous, and on grid row 1
// being B plain.
void TestNotesPage::SeedNotes()
{
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(0xFFFF0000);
    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(0xFF0000FF);
    SeedTable(Path("Notes.cds"), layouts::Notes(),
              {{"NoteName", "A red", "NoteDescription", "one", "Picture1", QVariant::fromValue(red)},
               {"NoteName", "B plain", "NoteDescription", "two"},
               {"NoteName", "C blue", "NoteDescription", "three", "Picture1", QVariant::fromValue(blue)}});
}

void TestNotesPage::StartOnNotes()
{
    w = Start(true);
    w->TabControl1->setCurrentWidget(w->Notes);
    // The tab switch has to have shown the page before focus and visibility checks on its controls
    // can pass, so this waits for it.
    QTRY_VERIFY(w->Notes->isVisible());
}

// Save is pressed on the toolbar, found by object name, as a user would press it, rather than by
// posting the table directly.
void TestNotesPage::ClickSave() { QTest::mouseClick(fixture::Find<QToolButton>(w.get(), "TSaveBtn"), Qt::LeftButton); }

void TestNotesPage::webAddressOpened_data()
{
    // Each row types into one address field (Edit19, Edit20 or Edit21, stored as URL1, URL2 or
    // URL3) and double-clicks it.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // clang-format off
    QTest::addColumn<QString>("kept");     // the field's text afterwards
    QTest::addColumn<QString>("opened");   // empty: nothing opened
    // A bare word is completed with a scheme and ".com", and the completed form replaces the typed
    // text in the field as well.
    QTest::newRow("bare word") << "Edit19" << "example" << "http://example.com" << "http://example.com";
    QTest::newRow("www start") << "Edit20" << "www.x.org" << "www.x.org" << "http://www.x.org";
    // The scheme and host are lowered in what is opened, the path keeps its case, and the field is
    // left as typed.
    QTest::newRow("scheme in capitals") << "Edit21" << "HTTP://X.ORG/Page" << "HTTP://X.ORG/Page"
                                        << "http://x.org/Page";
    QTest::newRow("https kept") << "Edit19" << "https://x.org/a?b=1" << "https://x.org/a?b=1" << "https://x.org/a?b=1";
    // Blanks are trimmed off when the text is completed, but when no completion is needed the
    // field keeps them and only the opened address is trimmed.
    QTest::newRow("blanks around, completed") << "Edit19" << "  x.org  " << "http://x.org" << "http://x.org";
    QTest::newRow("blanks around, needs nothing") << "Edit20" << "  www.x.org " << "  www.x.org "
                                                  << "http://www.x.org";
    QTest::newRow("only blanks") << "Edit19" << "   " << "   " << "";
    // Every scheme other than http and https is refused and left in the field unchanged.
    QTest::newRow("local file") << "Edit19" << "file:///etc/passwd" << "file:///etc/passwd" << "";
    QTest::newRow("script") << "Edit20" << "javascript:x" << "javascript:x" << "";
    QTest::newRow("ftp") << "Edit21" << "ftp://x.org/f" << "ftp://x.org/f" << "";
    QTest::newRow("local path") << "Edit19" << "/etc/passwd" << "/etc/passwd" << "";
    // A scheme with its colon missing is refused rather than completed as though it were a host.
    QTest::newRow("scheme without its colon") << "Edit20" << "http//example.com" << "http//example.com" << "";
    QTest::newRow("https without its colon") << "Edit21" << "HTTPS//example.com" << "HTTPS//example.com" << "";
    QTest::newRow("host that does not parse") << "Edit19" << "http://[::1" << "http://[::1" << "";
    QTest::newRow("host and port") << "Edit20" << "x.org:8080/a" << "http://x.org:8080/a" << "http://x.org:8080/a";
    QTest::newRow("host word beginning with http") << "Edit21" << "httpbin.org" << "httpbin.org"
                                                   << "http://httpbin.org";
    // clang-format on
}

void TestNotesPage::webAddressOpened()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, opened);
    StartOnNotes();
    auto *edit = fixture::Find<QLineEdit>(w->Notes, field);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, typed);
    QLabel *status = w->Label34;
    // The status line is cleared so that the checks below read only what the double-click wrote.
    status->clear();
    QTest::mouseDClick(edit, Qt::LeftButton);
    QCOMPARE(edit->text(), kept);
    const QList<QUrl> &handed = fixture::OpenedUrls();
    if (opened.isEmpty()) {
        QVERIFY(handed.isEmpty());
        // A refusal is told in the status bar; a field of blanks is no address at all.
        QCOMPARE(status->text().isEmpty(), typed.trimmed().isEmpty());
        // A refusal names the trimmed text, so for "  /etc/passwd" the line must contain
        // "/etc/passwd".
        if (!typed.trimmed().isEmpty())
            QVERIFY(status->text().contains(typed.trimmed()));
    } else {
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().toString(), opened);
        QVERIFY(status->text().isEmpty());
    }
    // The text the field keeps reaches the note like typed text.
    w->Notes->Edit13->setFocus();
    QTRY_VERIFY(w->Notes->Edit13->hasFocus());
    using N = layouts::NoteField;
    // Turns the field's object name into the layout field that stores it.
    const int no = field == "Edit19" ? N::URL1 : field == "Edit20" ? N::URL2 : N::URL3;
    QCOMPARE(w->ClientDataSet3.Fields(no).AsString(), kept);
}

// A refusal stays on the result line until a good address is opened; another result
// shown meanwhile is left alone.
void TestNotesPage::goodAddressWithdrawsTheRefusal()
{
    StartOnNotes();
    QLabel *status = w->Label34;
    w->Notes->Edit19->setText("http//example.com");
    QTest::mouseDClick(w->Notes->Edit19, Qt::LeftButton);
    // The exact wording of a refusal, quoting what was typed.
    QCOMPARE(status->text(), QStringLiteral("Not opened: \"http//example.com\" is no http or https web address."));
    w->Notes->Edit20->setText("https://example.org");
    QTest::mouseDClick(w->Notes->Edit20, Qt::LeftButton);
    QCOMPARE(fixture::OpenedUrls().size(), 1);
    // The good address is opened and the refusal it followed is cleared.
    QCOMPARE(status->text(), QString());
    // Edit19 still holds the bad text, so this puts a refusal back on the line. The next line then
    // overwrites it with an unrelated result, which the good open after it must leave in place.
    QTest::mouseDClick(w->Notes->Edit19, Qt::LeftButton);
    status->setText("Name and Address Report: 3 contacts printed");
    QTest::mouseDClick(w->Notes->Edit20, Qt::LeftButton);
    QCOMPARE(fixture::OpenedUrls().size(), 2);
    QCOMPARE(status->text(), QStringLiteral("Name and Address Report: 3 contacts printed"));
}

void TestNotesPage::pictureFollowsTheRecordAndStaysNull()
{
    SeedNotes();
    StartOnNotes();
    TClientTable &t = w->ClientDataSet3;
    TPictureControl *image = w->Notes->Image1;
    // Reads 0 when the control holds no picture, and otherwise the colour of its top-left pixel.
    const auto shownColour = [&]() -> QRgb { return image->Picture().isNull() ? 0 : image->Picture().pixel(0, 0); };
    QToolButton *prior = fixture::Find<QToolButton>(w.get(), "TPreviousBtn");
    QToolButton *next = fixture::Find<QToolButton>(w.get(), "TNextBtn");
    QCOMPARE(t.Fields(layouts::NoteField::NoteName).AsString(), QStringLiteral("A red"));
    QVERIFY(image->isVisible());
    QCOMPARE(shownColour(), QRgb(0xFFFF0000));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(t.Fields(layouts::NoteField::NoteName).AsString(), QStringLiteral("B plain"));
    // On the note without a picture the control is hidden.
    QVERIFY(!image->isVisible());
    QVERIFY(image->Picture().isNull());   // never the red picture of the note before
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(image->isVisible());
    QCOMPARE(shownColour(), QRgb(0xFF0000FF));
    // Picked in the grid, the plain note shows no picture either.
    TableGrid *grid = w->Notes->StringGrid4;
    // Clicks the centre of the name cell in grid row 1, which picks the same record that next
    // reaches.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(1, layouts::NoteField::NoteName)).center());
    QCOMPARE(t.Fields(layouts::NoteField::NoteName).AsString(), QStringLiteral("B plain"));
    QVERIFY(!image->isVisible());
    // From B plain, previous goes back to A red and its picture comes back.
    QTest::mouseClick(prior, Qt::LeftButton);
    QCOMPARE(shownColour(), QRgb(0xFFFF0000));
    QTest::mouseClick(next, Qt::LeftButton);

    // Posted and saved again and again, the plain note keeps no picture, also after restarts.
    for (int round = 0; round < 2; ++round) {
        TClientTable &t = w->ClientDataSet3;
        QVERIFY(t.Locate("NoteName", QVariant("B plain")));
        // Three edits and saves in a row, and after each one B plain's picture field must still be
        // null.
        for (int i = 0; i < 3; ++i) {
            t.Edit();
            t.FieldByName("NoteDescription").SetAsString(QStringLiteral("two %1").arg(i));
            ClickSave();
            QVERIFY(t.FieldByName("Picture1").IsNull());
        }
        // A note with a picture is saved, then the page moves away from B plain and back before
        // saving again. This checks that the red picture shown in between is not written into B
        // plain.
        QVERIFY(t.Locate("NoteName", QVariant("A red")));
        t.Edit();
        t.FieldByName("NoteDescription").SetAsString("one again");
        ClickSave();
        QVERIFY(t.Locate("NoteName", QVariant("B plain")));
        QTest::mouseClick(fixture::Find<QToolButton>(w.get(), "TPreviousBtn"), Qt::LeftButton);
        QTest::mouseClick(fixture::Find<QToolButton>(w.get(), "TNextBtn"), Qt::LeftButton);
        ClickSave();
        Stop(w);
        // After the stop, Notes.cds is read straight from disk: B plain has no picture and A red
        // keeps its red one.
        FileCopy file(Path("Notes.cds"), layouts::Notes());
        QVERIFY(file->Locate("NoteName", QVariant("B plain")));
        QVERIFY(file->FieldByName("Picture1").IsNull());
        QVERIFY(file->Locate("NoteName", QVariant("A red")));
        QCOMPARE(file->FieldByName("Picture1").AsImage().pixel(0, 0), QRgb(0xFFFF0000));
        StartOnNotes();
    }
}

void TestNotesPage::pictureLoadedFromFile()
{
    SeedNotes();
    StartOnNotes();
    TClientTable &t = w->ClientDataSet3;
    QVERIFY(t.Locate("NoteName", QVariant("B plain")));
    // The open dialog is scripted to answer with a green picture file.
    fixture::Scripted().AnswerOpenFile(PictureFile("green.png", 0xFF00FF00));
    fixture::Click(w->Notes, "OpenPhtBtn2");
    QCOMPARE(fixture::Scripted().openAsks.size(), 1);
    // The filter string the dialog is asked with, naming the accepted picture types.
    QCOMPARE(fixture::Scripted().openAsks[0].filter,
             QStringLiteral("Picture Files|*.jpg;*.bmp;*.ico;*.gif;*.tif;*.pct;*.pcx;*.emf;*.wmf"));
    // Posted with the picture and editing again; the file is written at the next write.
    QCOMPARE(t.State(), DataSetState::Edit);
    QCOMPARE(t.Fields(layouts::NoteField::NoteName).AsString(), QStringLiteral("B plain"));
    QCOMPARE(t.FieldByName("Picture1").AsImage().pixel(0, 0), QRgb(0xFF00FF00));
    QVERIFY(w->Notes->Image1->isVisible());
    {
        // Notes.cds still holds no picture for B plain, because loading changed only the table.
        FileCopy before(Path("Notes.cds"), layouts::Notes());
        QVERIFY(before->Locate("NoteName", QVariant("B plain")));
        QVERIFY(before->FieldByName("Picture1").IsNull());
    }
    // The picture shown double-clicked: the same load, and a cancel changes nothing.
    fixture::Scripted().AnswerOpenFile(QString());
    QTest::mouseDClick(w->Notes->Image1, Qt::LeftButton);
    // The double-click asked the dialog a second time, and the cancelled answer left the green
    // picture in place.
    QCOMPARE(fixture::Scripted().openAsks.size(), 2);
    QCOMPARE(t.FieldByName("Picture1").AsImage().pixel(0, 0), QRgb(0xFF00FF00));
    ClickSave();
    FileCopy after(Path("Notes.cds"), layouts::Notes());
    QVERIFY(after->Locate("NoteName", QVariant("B plain")));
    // Only after Save does the file hold the green picture.
    QCOMPARE(after->FieldByName("Picture1").AsImage().pixel(0, 0), QRgb(0xFF00FF00));
}

void TestNotesPage::unreadablePictureFileIsReported()
{
    SeedNotes();
    StartOnNotes();
    TClientTable &t = w->ClientDataSet3;
    QVERIFY(t.Locate("NoteName", QVariant("A red")));
    // A file with a picture's extension whose bytes are not a picture.
    QFile junk(Path("junk.jpg"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("no picture");
    junk.close();
    fixture::Scripted().AnswerOpenFile(junk.fileName());
    fixture::Click(w->Notes, "OpenPhtBtn2");
    // Exactly one error, and it names the file that could not be read.
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    QVERIFY(fixture::Scripted().errors[0].contains("junk.jpg"));
    // Still editing, nothing posted: the stored picture stays.
    QCOMPARE(t.State(), DataSetState::Edit);
    ClickSave();
    // After the failed load, the saved record still shows the red picture it started with.
    QCOMPARE(t.FieldByName("Picture1").AsImage().pixel(0, 0), QRgb(0xFFFF0000));
}

// A stored picture that cannot be read is said once, naming the file and the record.
void TestNotesPage::unreadableStoredPictureIsSaid()
{
    // B broken stores bytes in Picture1 that are not a picture. It is the second record, which is
    // why the error must say "record 2".
    SeedTable(Path("Notes.cds"), layouts::Notes(),
              {{"NoteName", "A fine", "NoteDescription", "one"},
               {"NoteName", "B broken", "NoteDescription", "two", "Picture1", QByteArray("a picture, once")}});
    StartOnNotes();
    TClientTable &t = w->ClientDataSet3;
    QVERIFY(t.Locate("NoteName", QVariant("B broken")));
    // The error may only come after the event loop has run, so this waits for it.
    QTRY_COMPARE(fixture::Scripted().errors.size(), 1);
    const QString said = fixture::Scripted().errors.first();
    QVERIFY2(said.contains("Notes.cds") && said.contains("record 2") && said.contains("cannot be read"), qPrintable(said));
    QVERIFY(!w->Notes->Image1->isVisible());
    // The control keeps nothing from the unreadable bytes.
    QCOMPARE(w->Notes->Image1->PictureSource(), TPictureControl::Source::Nothing);
    // Typing the name again shows the record again, and says nothing more.
    QTest::keyClicks(w->Notes->Edit12, "!");
    // Gives any delayed redisplay time to report a second time before the count is checked.
    QTest::qWait(20);
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    ClickSave();
    // Saving the record writes the unreadable bytes back unchanged rather than dropping them.
    QVERIFY(t.FieldByName("Picture1").AsBytes() == QByteArray("a picture, once"));
}

void TestNotesPage::pictureViewedLarge()
{
    SeedNotes();
    StartOnNotes();
    QVERIFY(w->ClientDataSet3.Locate("NoteName", QVariant("C blue")));
    fixture::Click(w->Notes, "ViewPhtBtn2");
    // The large view opens as a non-modal window showing the record's blue picture.
    QVERIFY(w->PhotoFm1()->isVisible());
    QVERIFY(!w->PhotoFm1()->isModal());
    QCOMPARE(w->PhotoFm1()->Image1->Picture().pixel(0, 0), QRgb(0xFF0000FF));
    w->PhotoFm1()->hide();
}

void TestNotesPage::saveKeepsTheSavedNoteCurrent()
{
    SeedNotes();
    StartOnNotes();
    TClientTable &t = w->ClientDataSet3;
    QVERIFY(t.Locate("NoteName", QVariant("C blue")));
    QLineEdit *desc = w->Notes->Edit13;
    desc->setFocus();
    QTRY_VERIFY(desc->hasFocus());
    // Selecting everything first makes the typed text replace the old description instead of
    // adding to it.
    desc->selectAll();
    QTest::keyClicks(desc, "changed");
    ClickSave();
    // After the save the same note stays current, and the name field, memo and picture all show
    // it.
    QCOMPARE(t.Fields(layouts::NoteField::NoteName).AsString(), QStringLiteral("C blue"));
    QCOMPARE(w->Notes->Edit12->text(), QStringLiteral("C blue"));
    QCOMPARE(w->Notes->Memo3->toPlainText(), t.FieldByName("Note").AsString());
    QCOMPARE(w->Notes->Image1->Picture().pixel(0, 0), QRgb(0xFF0000FF));
    FileCopy file(Path("Notes.cds"), layouts::Notes());
    QVERIFY(file->Locate("NoteName", QVariant("C blue")));
    QCOMPARE(file->FieldByName("NoteDescription").AsString(), QStringLiteral("changed"));
    // A new note saved is the current one too.
    QTest::mouseClick(fixture::Find<QToolButton>(w.get(), "TAddBtn"), Qt::LeftButton);
    // Adding a note puts focus in its name field, and the typing below depends on that.
    QTRY_VERIFY(w->Notes->Edit12->hasFocus());
    w->Notes->Edit12->selectAll();
    QTest::keyClicks(w->Notes->Edit12, "Zed");
    ClickSave();
    QCOMPARE(t.Fields(layouts::NoteField::NoteName).AsString(), QStringLiteral("Zed"));
    // Three seeded notes plus the one just added.
    QCOMPARE(t.RecordCount(), 4);
}

LARKDEX_TEST_MAIN(TestNotesPage)
#include "tst_notespage.moc"
