// The "Letters" page of the real main window: its controls, new letters, the return
// address taken from a contact, and the letter body loaded from a text file.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/ShareListModel.h"
#include "pages/SharePage.h"
#include "platform/DateEdit.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

using namespace mainfixture;

namespace {

// The caption label whose buddy is the control.
QString CaptionOf(const QWidget *control)
{
    // Searches every label in the control's top-level window, not only its own page, so a caption
    // on another tab is found too; the first label whose buddy is the control wins.
    for (QLabel *l : control->window()->findChildren<QLabel *>())
        if (l->buddy() == control)
            return l->text();
    // When no label has the control as its buddy, the empty string makes the caller's comparison
    // fail with an empty actual value.
    return {};
}

}   // namespace

// Every case runs BeginCase, and cleanup then calls Stop(w) and EndCase; cases that check what
// survives a restart call Stop and StartOnLetters mid-way, so w is reassigned within one case.
class TestLettersPage : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controlsAsGiven();
    void newLetterStoresTheEntriesItShows();
    void greetingKeepsItsLongestEntry();
    void letterFileOfTheNarrowerLayoutIsRead();
    void returnAddressFromAContact_data();
    void returnAddressFromAContact();
    void noChosenContactChangesNothing();
    void bodyLoadedFromATextFile_data();
    void bodyLoadedFromATextFile();
    void bodyFileThatIsNoTextIsRefused_data();
    void bodyFileThatIsNoTextIsRefused();

private:
    // Names a file in the fixture's data folder; the seeded .cds files and the written body files
    // all go there, where the program started afterwards opens them.
    QString Path(const QString &name) const { return folder->File(name); }
    void StartOnLetters();
    void ClickTool(const char *name);
    void PickLastGreeting();
    QString WriteFile(const char *name, const QByteArray &bytes) const;
    std::unique_ptr<TLark1> w;
};

void TestLettersPage::init() { BeginCase(); }

void TestLettersPage::cleanup()
{
    Stop(w);
    EndCase();
}

void TestLettersPage::StartOnLetters()
{
    // Start runs fresh for each case and again after a mid-case Stop, so the page shows what the
    // files in the data folder hold at that moment.
    w = Start();
    // The tab is switched in code, and QTRY_VERIFY then retries until the page is visible rather
    // than checking only once.
    w->TabControl1->setCurrentWidget(w->Letters);
    QTRY_VERIFY(w->Letters->isVisible());
}

void TestLettersPage::ClickTool(const char *name)
{
    // Finds the tool button by object name under w and sends it a real left click, so the button's
    // own click handling runs.
    QTest::mouseClick(fixture::Find<QToolButton>(w.get(), QString::fromLatin1(name)), Qt::LeftButton);
}

void TestLettersPage::PickLastGreeting()
{
    QComboBox *greeting = w->Letters->CMBGRTCLN;
    // Focus is set and polled first so the End key reaches the combo the way it would from the
    // user.
    greeting->setFocus();
    QTRY_VERIFY(greeting->hasFocus());
    // End moves to the last of the five greetings, index 4, which controlsAsGiven lists as "To
    // Whom it may concern", 22 characters and the longest of them.
    QTest::keyClick(greeting, Qt::Key_End);
    QCOMPARE(greeting->currentIndex(), 4);
}

QString TestLettersPage::WriteFile(const char *name, const QByteArray &bytes) const
{
    // Creates or truncates the file in the data folder; f closes when it goes out of scope at
    // return, so the bytes are on disk before the scripted dialog hands the path to the page.
    QFile f(Path(QString::fromLatin1(name)));
    if (!f.open(QIODevice::WriteOnly))
        fixture::Fail(QStringLiteral("cannot write %1").arg(f.fileName()));
    f.write(bytes);
    return f.fileName();
}

void TestLettersPage::controlsAsGiven()
{
    StartOnLetters();
    TLettersPage *p = w->Letters;
    // ComboItems returns every entry in order, so a reordered or extra entry fails just as a
    // renamed one does.
    QCOMPARE(ComboItems(p->CMBSALTNFMT), (QStringList{"Lastname, Firstname", "Firstname Lastname", "Salutation + Lastname"}));
    QCOMPARE(ComboItems(p->CMBGRTCLN), (QStringList{"Dear", "Attention", "Grettings", "Welcome", "To Whom it may concern"}));
    QCOMPARE(ComboItems(p->CMBSALPNC), (QStringList{",", ":"}));
    QCOMPARE(ComboItems(p->CMBCLOSE), (QStringList{"Sincerely", "Regards", "Best Regards", "Yours Truly", "Thank you"}));
    // The closing accepts free typing, while the greeting can only be picked from its list.
    QVERIFY(p->CMBCLOSE->isEditable());
    QVERIFY(!p->CMBGRTCLN->isEditable());
    // Each pair is a control and the exact text of its caption label, found through the label's
    // buddy by CaptionOf.
    const QPair<QWidget *, QString> captions[] = {{p->Edit42, "Letter Name:"},
                                                  {p->Edit14, "Letter Description:"},
                                                  {p->Edit43, "LastName:"},
                                                  {p->Edit44, "FirstName:"},
                                                  {p->Edit45, "Address:"},
                                                  {p->Edit47, "City, State, Zip:"},
                                                  {p->CMBSALTNFMT, "Salutation Format:"},
                                                  {p->CMBCLOSE, "Regards/Sincerely:"},
                                                  {p->Edit50, "Signature:"}};
    for (const auto &[control, caption] : captions)
        QCOMPARE(CaptionOf(control), caption);
    QCOMPARE(p->Memo2->toolTip(), QStringLiteral("Enter or paste Letter Text Here."));
    QCOMPARE(p->CMBCLOSE->toolTip(), QStringLiteral("Select Closing"));
    QCOMPARE(p->Edit50->toolTip(), QStringLiteral("Print Signiture"));
    // The top-margin spin box runs from 0 to 2 inches in steps of 0.1 and starts at 1.
    QCOMPARE(p->SPNINCHTOP->minimum(), 0.0);
    QCOMPARE(p->SPNINCHTOP->maximum(), 2.0);
    QCOMPARE(p->SPNINCHTOP->singleStep(), 0.1);
    QCOMPARE(p->SPNINCHTOP->value(), 1.0);
    QCOMPARE(p->SPNINCHTOP->toolTip(), QStringLiteral("Set Inches from top of page to start printing "));
    // The letter's date edit starts on today's date.
    QCOMPARE(p->DateEdit1x->Date(), QDate::currentDate());
    // The return-address list and its caption on the "Styles/Options" tab.
    QCOMPARE(CaptionOf(w->CMBADDR()), QStringLiteral("Select Address for Letters Return Address"));
}

void TestLettersPage::newLetterStoresTheEntriesItShows()
{
    StartOnLetters();
    // t is the table behind the page; its Modified and State show whether a new letter has been
    // edited or is still being inserted.
    TClientTable &t = w->ClientDataSet10;
    ClickTool("TAddBtn");
    // Adding alone leaves the new record unmodified, although the page already shows default
    // entries for it.
    QVERIFY(!t.Modified());
    QCOMPARE(w->Letters->CMBGRTCLN->currentText(), QStringLiteral("Dear"));
    // Saving writes Letters.cds; FileCopy opens that file with the Letters layout, separately from
    // the running table, so the checks read what was actually written.
    ClickTool("TSaveBtn");
    FileCopy file(Path("Letters.cds"), layouts::Letters());
    QCOMPARE(file->RecordCount(), 1);
    // The loop body runs once, since the count is 1: the four defaults the page showed are stored
    // as the new letter's values.
    for (file->First(); !file->Eof(); file->Next()) {
        QCOMPARE(file->FieldByName("FrmLtrGrt").AsString(), QStringLiteral("Dear"));
        QCOMPARE(file->FieldByName("FrmLtrClose").AsString(), QStringLiteral("Sincerely"));
        QCOMPARE(file->FieldByName("FrmLtrPunc").AsString(), QStringLiteral(","));
        QCOMPARE(file->FieldByName("frmLtrSalFmt").AsString(), QStringLiteral("Lastname, Firstname"));
    }
    // A new letter left untouched is dropped at the next move.
    ClickTool("TAddBtn");
    // Pressing Previous while the new record is still untouched in Insert state drops it instead
    // of posting it, so the count stays at the one saved letter.
    QCOMPARE(t.State(), DataSetState::Insert);
    ClickTool("TPreviousBtn");
    QCOMPARE(t.RecordCount(), 1);
}

void TestLettersPage::greetingKeepsItsLongestEntry()
{
    StartOnLetters();
    // The saved field must hold all 22 characters of the longest greeting.
    PickLastGreeting();
    ClickTool("TSaveBtn");
    QCOMPARE(w->ClientDataSet10.FieldByName("FrmLtrGrt").AsString(), QStringLiteral("To Whom it may concern"));
    // After a stop and a fresh start the combo shows the greeting again, so the full value came
    // back from the file and matched a list entry.
    Stop(w);
    StartOnLetters();
    QCOMPARE(w->Letters->CMBGRTCLN->currentText(), QStringLiteral("To Whom it may concern"));
}

void TestLettersPage::letterFileOfTheNarrowerLayoutIsRead()
{
    // Letters.cds as written before the greeting field was widened.
    FieldDefList old = layouts::Letters();
    // The field at index 7 is narrowed to 20 characters, fewer than the 22 of the greeting picked
    // later.
    old[7].size = 20;
    // One row given as name/value pairs, with a seven-character greeting that fits the narrower
    // field.
    SeedTable(Path("Letters.cds"), old, {{"LetterName", "Old", "FrmLtrGrt", "Welcome", "LetterBody", "Kept text"}});
    StartOnLetters();
    // Opening the file with the narrower field produces no scripted error message.
    QVERIFY(fixture::Scripted().errors.isEmpty());
    TClientTable &t = w->ClientDataSet10;
    QCOMPARE(t.FieldByName("LetterName").AsString(), QStringLiteral("Old"));
    QCOMPARE(w->Letters->Memo2->toPlainText(), QStringLiteral("Kept text"));
    QCOMPARE(w->Letters->CMBGRTCLN->currentText(), QStringLiteral("Welcome"));
    // The 22-character greeting is then saved and read back whole after a restart, and the body
    // written in the old layout is kept, so the narrower stored width no longer limits the field.
    PickLastGreeting();
    ClickTool("TSaveBtn");
    Stop(w);
    StartOnLetters();
    QCOMPARE(w->ClientDataSet10.FieldByName("FrmLtrGrt").AsString(), QStringLiteral("To Whom it may concern"));
    QCOMPARE(w->ClientDataSet10.FieldByName("LetterBody").AsString(), QStringLiteral("Kept text"));
}

void TestLettersPage::returnAddressFromAContact_data()
{
    QTest::addColumn<QVariant>("zip");
    QTest::addColumn<bool>("postedOnly");   // posted, not yet written to the file
    QTest::addColumn<QString>("letterZip");
    // A ten-character zip comes back as its first nine characters: 12345-6789 becomes 12345-678.
    QTest::newRow("ten characters cut to nine") << QVariant("12345-6789") << false << "12345-678";
    // A null zip leaves the letter's own zip, OLD, in place.
    QTest::newRow("no zip keeps the letter's") << QVariant() << false << "OLD";
    // In this row the contact is not seeded in Addresses.cds; it is appended and posted in the
    // running table instead.
    QTest::newRow("contact not yet written") << QVariant("54321") << true << "54321";
}

void TestLettersPage::returnAddressFromAContact()
{
    QFETCH(QVariant, zip);
    QFETCH(bool, postedOnly);
    QFETCH(QString, letterZip);
    // Field names and values alternate, so index i holds a field name and i + 1 its value; the
    // same list seeds the file or, in the posted row, fills the new record.
    const QVariantList contact{"LastName",    "Miller",    "FirstName", "Jo",      "Address", "1 Main St", "City",
                               "Springfield", "StateProv", "IL",        "ZipCode", zip,       "ADBookid",  "*DEFAULT"};
    // Only the rows that are not posted-only seed a contacts file.
    if (!postedOnly)
        SeedTable(Path("Addresses.cds"), layouts::Contacts(), {contact});
    SeedTable(Path("Letters.cds"), layouts::Letters(),
              {{"LetterName", "Invite", "FrmLtrName", "Old", "FrmLtrCity", "Oldtown", "FrmLtrZip", "OLD"}});
    StartOnLetters();
    if (postedOnly) {
        TClientTable &c = w->ClientDataSet1;
        c.Append();
        for (int i = 0; i < contact.size(); i += 2)
            c.FieldByName(contact[i].toString()).SetValue(contact[i + 1]);
        c.Post();
        // The address lists are reloaded after the post so the combo shows a contact that exists
        // only in memory.
        w->Share->LoadAddressLists();
    }
    TClientTable &letter = w->ClientDataSet10;
    // The seeded letter opens in Browse state, so any later change comes from the pick.
    QCOMPARE(letter.State(), DataSetState::Browse);
    QComboBox *addr = w->CMBADDR();
    // The single contact gives the only entry.
    QCOMPARE(addr->count(), 1);
    // Picked by the user: the combo's own key handling.
    addr->setFocus();
    // Down on the combo is taken as a user pick of entry 0, and that pick fills the return
    // address.
    QTest::keyClick(addr, Qt::Key_Down);
    QCOMPARE(addr->currentIndex(), 0);
    // The option now holds the tag of entry 0.
    QCOMPARE(w->Options.FRMLTRADDRID, w->Share->AddressEntries->Tag(0));
    QCOMPARE(letter.FieldByName("FrmLtrName").AsString(), QStringLiteral("Miller"));
    QCOMPARE(letter.FieldByName("FrmLtAName").AsString(), QStringLiteral("Jo"));
    QCOMPARE(letter.FieldByName("FrmLtrAddress").AsString(), QStringLiteral("1 Main St"));
    QCOMPARE(letter.FieldByName("FrmLtrCity").AsString(), QStringLiteral("Springfield"));
    QCOMPARE(letter.FieldByName("FrmLtrState").AsString(), QStringLiteral("IL"));
    // The zip reaches both the field and its edit box, cut or kept as the row expects.
    QCOMPARE(letter.FieldByName("FrmLtrZip").AsString(), letterZip);
    QCOMPARE(w->Letters->Edit48->text(), letterZip);
    // Nothing posted or written: the letter file still has the old address.
    QCOMPARE(letter.State(), DataSetState::Edit);
    FileCopy file(Path("Letters.cds"), layouts::Letters());
    QCOMPARE(file->FieldByName("FrmLtrName").AsString(), QStringLiteral("Old"));
}

void TestLettersPage::noChosenContactChangesNothing()
{
    // A contact exists, so the list has an entry, but none is current yet.
    SeedTable(Path("Addresses.cds"), layouts::Contacts(), {{"LastName", "Miller", "FirstName", "Jo", "ADBookid", "*DEFAULT"}});
    StartOnLetters();
    QComboBox *addr = w->CMBADDR();
    // An index of -1 means that no entry is chosen.
    QCOMPARE(addr->currentIndex(), -1);
    const int before = w->Options.FRMLTRADDRID;
    // The activation with index -1 is emitted directly; the handler must leave both the option and
    // the letter unchanged.
    emit addr->activated(-1);
    QCOMPARE(w->Options.FRMLTRADDRID, before);
    // No letter was seeded, so the name field stays null and the table unmodified.
    QVERIFY(w->ClientDataSet10.FieldByName("FrmLtrName").IsNull());
    QVERIFY(!w->ClientDataSet10.Modified());
}

void TestLettersPage::bodyLoadedFromATextFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Two lines containing characters outside ASCII, used as the expected text in every row.
    const QString umlauts = QStringLiteral("Gr\u00FC\u00DFe aus K\u00F6ln\nZeile zwei");
    QTest::newRow("UTF-8") << umlauts.toUtf8() << umlauts;
    // The bytes are an order mark, the lines joined by CR LF, and a final CR LF; the expected text
    // has plain line feeds and no final break, so loading removes both.
    QTest::newRow("UTF-8 with byte-order mark, Windows lines")
        << QByteArray("\xEF\xBB\xBF") + QString(umlauts).replace("\n", "\r\n").toUtf8() + "\r\n"
        << umlauts;
    // Each array starts with its two-byte order mark, and every UTF-16 code unit is then split
    // into bytes, low first for little endian and high first for big endian: code unit 0x00FC
    // becomes FC 00 in le and 00 FC in be.
    QByteArray le("\xFF\xFE", 2);
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : umlauts) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QTest::newRow("UTF-16 little endian") << le << umlauts;
    QTest::newRow("UTF-16 big endian") << be << umlauts;
    // Every character of umlauts is below U+0100, so toLatin1 keeps them all, and loading must
    // read these single bytes as Latin-1 to get the same text back.
    QTest::newRow("Latin-1") << umlauts.toLatin1() << umlauts;
}

void TestLettersPage::bodyLoadedFromATextFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    StartOnLetters();
    TClientTable &t = w->ClientDataSet10;
    // Saving first leaves the new letter in Browse state, so the checks below show that loading a
    // file does not start an edit by itself.
    ClickTool("TSaveBtn");
    QCOMPARE(t.State(), DataSetState::Browse);
    // The scripted open dialog will answer with the path of the file just written.
    fixture::Scripted().AnswerOpenFile(WriteFile("body.txt", bytes));
    QPlainTextEdit *memo = w->Letters->Memo2;
    // A double click on the viewport, where the memo receives mouse input, opens the dialog.
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    // The dialog as its last use left it: none before this one, so no filter.
    QCOMPARE(fixture::Scripted().openAsks.size(), 1);
    QCOMPARE(fixture::Scripted().openAsks[0].filter, QString());
    QCOMPARE(memo->toPlainText(), text);
    // Loading changes only the memo; the table stays in Browse.
    QCOMPARE(t.State(), DataSetState::Browse);
    // Left like a typed change, it reaches the letter.
    w->Letters->Edit42->setFocus();
    // Focus is polled until it has moved to Edit42 before the field is read.
    QTRY_VERIFY(w->Letters->Edit42->hasFocus());
    QCOMPARE(t.FieldByName("LetterBody").AsString(), text);
    // After a note picture was loaded, the dialog keeps that filter for the body.
    fixture::Scripted().AnswerOpenFile(QString());
    // Both dialogs are answered with an empty path, which leaves the memo's text unchanged; their
    // handlers are called directly rather than through the mouse.
    w->Notes->Image1DblClick();
    fixture::Scripted().AnswerOpenFile(QString());
    w->Letters->Memo2DblClick();
    QCOMPARE(fixture::Scripted().openAsks.size(), 3);
    // The third ask reuses the filter set by the picture dialog, which begins with "Picture
    // Files|".
    QCOMPARE(fixture::Scripted().openAsks[2].filter, fixture::Scripted().openAsks[1].filter);
    QVERIFY(fixture::Scripted().openAsks[2].filter.startsWith("Picture Files|"));
    QCOMPARE(memo->toPlainText(), text);
}

void TestLettersPage::bodyFileThatIsNoTextIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The length is passed explicitly because the literal contains NUL bytes that would otherwise
    // end it early.
    QTest::newRow("NUL bytes") << QByteArray("PK\x03\x04\0\0binary", 12) << "is not a text file";
    // Eight bytes: a little-endian order mark, then three code units, the middle one NUL, so a NUL
    // inside decoded text is also refused.
    QTest::newRow("UTF-16 with NUL characters") << QByteArray("\xFF\xFEh\0\0\0i\0", 8) << "is not a text file";
    // With empty bytes nothing is written, and the dialog answers with a path that does not exist.
    QTest::newRow("missing file") << QByteArray() << "Cannot open file";
    // A sparse file one byte over what the body field holds: refused before it is read.
    // clang-format off
    QTest::newRow("larger than a letter") << QByteArray("too large") << "is larger than a letter can hold";
    // clang-format on
}

void TestLettersPage::bodyFileThatIsNoTextIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    StartOnLetters();
    QPlainTextEdit *memo = w->Letters->Memo2;
    // Text set before the attempt; the final check shows that a refused file leaves the memo as it
    // was.
    memo->setPlainText("Dear friends");
    // Empty bytes select gone.txt, which nothing writes; every other row writes body.bin.
    const QString path = bytes.isEmpty() ? Path("gone.txt") : WriteFile("body.bin", bytes);
    // The test recognises these bytes and grows the nine-byte file to MaxValueBytes + 1 bytes with
    // resize, without writing the rest.
    if (bytes == "too large")
        QVERIFY(QFile::resize(path, qint64(MaxValueBytes) + 1));
    fixture::Scripted().AnswerOpenFile(path);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    // Exactly one error is shown, and it contains both the row's message and the file's name.
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    QVERIFY2(fixture::Scripted().errors[0].contains(message), qPrintable(fixture::Scripted().errors[0]));
    QVERIFY(fixture::Scripted().errors[0].contains(QFileInfo(path).fileName()));
    QCOMPARE(memo->toPlainText(), QStringLiteral("Dear friends"));
}

LARKDEX_TEST_MAIN(TestLettersPage)
#include "tst_letterspage.moc"
