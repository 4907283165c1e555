// Two main windows in one process, each in its own data folder, sharing over loopback:
// the link, sending, receiving and merging, and what a bad stream or a stranger gets.
#include "fixture/Fixture.h"
#include "fixture/LanRawPeer.h"
#include "fixture/MainWindowFixture.h"

#include "exchange/LanShare.h"
#include "pages/ContactsPage.h"
#include "pages/NotesPage.h"
#include "pages/SharePage.h"
#include "platform/InstallSettings.h"
#include "platform/LanCrypto.h"
#include "platform/LanLink.h"
#include "platform/ZipArchive.h"
#include "store/DateText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QBuffer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>
#include <sys/stat.h>
#include <zip.h>

using namespace mainfixture;

namespace {

// The share password written into the install settings for every test. RawPeer derives the same
// key from it, which is how the hand-made peers get through the encryption.
const QString kPassword = QStringLiteral("a long shared secret for the tests");

using Rows = QList<QVariantMap>;

// Builds a table file in an instance's folder before that instance starts: the table is created
// with the path, filled row by row, saved and closed.
void WriteTable(const QString &path, const FieldDefList &layout, const Rows &rows)
{
    TClientTable t(layout);
    t.SetFileName(path);
    t.CreateDataSet();
    for (const QVariantMap &row : rows) {
        t.Append();
        for (auto it = row.begin(); it != row.end(); ++it)
            t.FieldByName(it.key()).SetValue(it.value());
        t.Post();
    }
    t.SaveToFile();
    t.Close();
}

// One running instance in a data folder of its own.
struct Instance {
    // Each instance's data folder, removed together with the instance.
    QTemporaryDir dir;
    std::unique_ptr<TLark1> w;
    QString File(const QString &name) const { return dir.filePath(name); }
    // The window starts with the instance's folder as the current directory, which is where these
    // tests write and read its table files. The previous directory is restored at once, so the
    // second instance gets a folder of its own.
    void Start()
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        w = mainfixture::Start();
        QDir::setCurrent(previous);
    }
    TLanManager &Manager() const { return *w->Lan->TethMangr1; }
    // Progress is the status text on the share page. Result reads the main window's label, which
    // carries the final outcome of a send or a receipt.
    QString Progress() const { return w->Share->Label29->text(); }
    QString Result() const { return w->Label34->text(); }
    // Every table file of the data folder, as bytes.
    QMap<QString, QByteArray> TableBytes() const
    {
        QMap<QString, QByteArray> out;
        for (const layouts::TableFile &tf : layouts::DataFolderTables())
            out.insert(tf.file, FileBytes(File(tf.file)));
        return out;
    }
};

// Reads a saved table through a FileCopy rather than the window's own table, sorts it by the given
// index and joins one field's values with '|'. Empty values show as adjacent bars, and an absent
// file gives '<missing>'.
QString Column(const QString &path, const FieldDefList &layout, const QString &field, const QString &index)
{
    FileCopy copy(path, layout);
    if (!copy.Exists())
        return QStringLiteral("<missing>");
    copy->SetIndexFieldNames(index);
    return mainfixture::Column(*copy, field).join(QLatin1Char('|'));
}

// Checks the entries of a share list whose text contains `part` (all when empty).
void CheckEntries(QAbstractItemView *list, const QString &part = QString())
{
    QAbstractItemModel *m = list->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex i = m->index(r, 0);
        if (part.isEmpty() || i.data().toString().contains(part))
            m->setData(i, Qt::Checked, Qt::CheckStateRole);
    }
}

// Adds one for each row whose check-state role equals Qt::Checked.
int CheckedCount(QAbstractItemView *list)
{
    int n = 0;
    QAbstractItemModel *m = list->model();
    for (int r = 0; r < m->rowCount(); ++r)
        n += m->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return n;
}

// Texts of the list's first column, used to count what a share page lists.
QStringList Entries(QAbstractItemView *list)
{
    QStringList out;
    QAbstractItemModel *m = list->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}

// Files this process holds open under a folder, a link's lock aside (a temporary file may have
// no name yet).
int FilesOpenIn(const QString &folder)
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        n += target.startsWith(folder + QLatin1Char('/')) && QFileInfo(target).fileName() != QLatin1String("lock");
    }
    return n;
}

}   // namespace

class TestLanShare : public QObject {
    Q_OBJECT

    std::unique_ptr<Instance> ia, ib;
    // Plain pointers into ia and ib for shorter test code. cleanup resets the owners, and init
    // sets both again before the next test.
    Instance *a = nullptr;
    Instance *b = nullptr;

    // Set by SharingOff and TargetPorts, so cleanup puts back only the settings a test actually
    // changed.
    bool sharingOff = false;
    bool targetsSet = false;

    // An empty share password turns LAN sharing off, as noPasswordSharingStaysOff checks.
    void SharingOff()
    {
        fixture::SetInstallSetting(installsettings::LanSharePassword, QString());
        sharingOff = true;
    }

    void TargetPorts(std::initializer_list<quint16> ports)
    {
        QStringList t;
        for (quint16 p : ports)
            t << QStringLiteral("127.0.0.1:%1").arg(p);
        fixture::SetInstallSetting(installsettings::LanDiscoveryTargets, t.join(QLatin1Char(',')));
        targetsSet = true;
    }

    // Starts both, each finding the other on loopback, and pairs them with "Connect" on a.
    void StartAndPair()
    {
        // initTestCase sets the discovery port to 0, so both instances listen on ports the system
        // picks. The targets can therefore only be written once both are listening.
        a->Start();
        b->Start();
        QVERIFY(QTest::qWaitFor([&] { return a->Manager().Listening() && b->Manager().Listening(); }, 10000));
        TargetPorts({a->Manager().BoundDiscoveryPort(), b->Manager().BoundDiscoveryPort()});
        // Connect on a alone is enough: both combo boxes fill, each showing the other's profile
        // text.
        fixture::Click(a->w.get(), "ConnectBtn");
        QCOMPARE(a->Progress(), QStringLiteral("Searching for other Devices"));
        QVERIFY(
            QTest::qWaitFor([&] { return a->w->Share->CMBUSERS->count() == 1 && b->w->Share->CMBUSERS->count() == 1; }, 10000));
        QCOMPARE(a->w->Share->CMBUSERS->currentText(), b->w->Lan->LanProfileText);
        QCOMPARE(b->w->Share->CMBUSERS->currentText(), a->w->Lan->LanProfileText);
        QCOMPARE(a->Progress(), QStringLiteral("Sucessfully Connected to Mobile Device"));
        QVERIFY(a->w->Share->SendBtn->isEnabled());
        QVERIFY(a->w->Connected);
    }

    // "Send" on the given tab of a, waiting for the outcome on both sides.
    void SendFromA(int tab)
    {
        // Tab 0 holds contacts, 1 the schedule and 2 notes, matching TreeView1, TreeView2 and
        // TreeView3 here. This only clicks; callers wait with WaitSent.
        a->w->Share->TabControl3->setCurrentIndex(tab);
        fixture::Click(a->w.get(), "SendBtn");
    }

    bool WaitSent()
    {
        // Ends on the success text or on any text holding 'not Sent', so a refused send also stops
        // the wait. The caller then checks which outcome it was.
        return QTest::qWaitFor(
            [&] {
                return a->Result() == QStringLiteral("Data Sent to Mobile or Desktop Device on LAN.") ||
                    a->Result().contains(QStringLiteral("not Sent"));
            },
            10000);
    }

    QString AskedOfB(const QString &file) const
    {
        // The exact question b's user is asked before a received file is added. It is built from
        // b's data folder, the transfer file name and a's profile text.
        return QStringLiteral("Do You want to Add this File - ") + b->w->ROOTPATH + QStringLiteral("/") + file +
            QStringLiteral(" just Sent from ") + a->w->Lan->LanProfileText;
    }

private slots:
    void initTestCase()
    {
        // Settings shared by both instances: the password, a discovery port of 0 so the system
        // picks one, and a fixed default target. cleanup restores that target after TargetPorts
        // changes it.
        fixture::SetInstallSetting(installsettings::LanSharePassword, kPassword);
        fixture::SetInstallSetting(installsettings::LanDiscoveryPort, QStringLiteral("0"));
        fixture::SetInstallSetting(installsettings::LanDiscoveryTargets, QStringLiteral("127.0.0.1:9"));
        fixture::SetInstallSetting(installsettings::LanDiscoveryTimeout, QStringLiteral("150"));
    }

    // Leaves sharing off for whatever runs after this test case.
    void cleanupTestCase() { fixture::SetInstallSetting(installsettings::LanSharePassword, QString()); }

    void init()
    {
        // Each test starts with the scripted answers reset and two fresh instances, each with a
        // new temporary folder.
        fixture::Scripted().Reset();
        ia = std::make_unique<Instance>();
        ib = std::make_unique<Instance>();
        a = ia.get();
        b = ib.get();
    }

    void cleanup()
    {
        // The windows are stopped before the instances are reset, because resetting an instance
        // deletes its folder.
        Stop(a->w);
        Stop(b->w);
        ia.reset();
        ib.reset();
        if (sharingOff) {
            fixture::SetInstallSetting(installsettings::LanSharePassword, kPassword);
            sharingOff = false;
        }
        if (targetsSet) {
            fixture::SetInstallSetting(installsettings::LanDiscoveryTargets, QStringLiteral("127.0.0.1:9"));
            targetsSet = false;
        }
        // A scripted answer left unused, or a destination the fixture refused, fails the test, and
        // the names appear in the message.
        QVERIFY2(fixture::Scripted().UnusedAnswers().isEmpty(), qPrintable(fixture::Scripted().UnusedAnswers().join(", ")));
        QVERIFY2(fixture::RefusedDestinations().isEmpty(), qPrintable(fixture::RefusedDestinations().join(", ")));
    }

    void noPasswordSharingStaysOff()
    {
        // With the password emptied before start, the manager is not enabled and binds no stream
        // port. Connect then only repeats the notice, and Send stays disabled.
        SharingOff();
        a->Start();
        QVERIFY(!a->Manager().Enabled());
        QCOMPARE(a->Manager().BoundStreamPort(), quint16(0));
        QVERIFY(a->w->Share->Label29->isVisibleTo(a->w->Share));
        QVERIFY2(a->Progress().startsWith(QStringLiteral("LAN sharing is off")), qPrintable(a->Progress()));
        fixture::Click(a->w.get(), "ConnectBtn");
        QVERIFY(a->Progress().startsWith(QStringLiteral("LAN sharing is off")));
        QVERIFY(!a->w->Share->SendBtn->isEnabled());
    }

    void sharingTurnedOffAtRunTime_data()
    {
        QTest::addColumn<bool>("readableByOthers");
        QTest::newRow("password emptied") << false;
        QTest::newRow("settings file readable by others") << true;
    }

    // Sharing is turned off after pairing, either by emptying the password or by letting others
    // read the settings file. The next Connect checks again and tears the link down: listening
    // ends, the port is released, and the user list, Send and Connected are all cleared.
    void sharingTurnedOffAtRunTime()
    {
        QFETCH(bool, readableByOthers);
        StartAndPair();
        const quint16 oldPort = a->Manager().BoundStreamPort();
        // A stream port of 0 means none is bound, so pairing must have bound one.
        QVERIFY(oldPort != 0);
        const QString settings = installsettings::FilePath();
        const QFileDevice::Permissions mode = QFile::permissions(settings);
        if (readableByOthers)
            QVERIFY(QFile::setPermissions(settings, mode | QFileDevice::ReadOther));
        else
            SharingOff();
        fixture::Click(a->w.get(), "ConnectBtn");
        QVERIFY(!a->Manager().Listening());
        QCOMPARE(a->Manager().BoundStreamPort(), quint16(0));
        QCOMPARE(a->w->Share->CMBUSERS->count(), 0);
        QVERIFY(!a->w->Share->SendBtn->isEnabled());
        QVERIFY(!a->w->Connected);
        const QString why = readableByOthers ? QStringLiteral("others than its owner can read or write the settings file")
                                             : QStringLiteral("no share password is set");
        QVERIFY2(a->Progress().startsWith(QStringLiteral("LAN sharing is off: ") + why), qPrintable(a->Progress()));
        // The other end hears the goodbye; a peer with the old password finds nothing there.
        QVERIFY(QTest::qWaitFor([&] { return b->w->Share->CMBUSERS->count() == 0; }, 5000));
        // A raw peer using the old key on the old port sees the connection closed and never
        // encrypted, so nothing serves on that port any more.
        RawPeer old(oldPort, lancrypto::DeriveShareKey(kPassword));
        QVERIFY(old.WaitClosed(5000));
        QVERIFY(!old.sock.isEncrypted());
        // Stopped and restarted while the file is still readable, a gives the same reason at
        // start. The original mode is restored only in this row, since the other row never changes
        // it.
        if (readableByOthers) {
            // At the next start the reason is the file's mode, too.
            Stop(a->w);
            a->Start();
            QVERIFY2(a->Progress().startsWith(QStringLiteral("LAN sharing is off: ") + why), qPrintable(a->Progress()));
            QVERIFY(QFile::setPermissions(settings, mode));
        }
    }

    // a has Alpha, Beta and Gamma with IDs 1 to 3, and b has Zulu, Yankee and Alpha with IDs 1 to
    // 3. So Alpha is ID 3 on b, and Beta, new there, must get 4.
    void notesEndToEnd()
    {
        WriteTable(a->File(layouts::NoteFile), layouts::Notes(),
                   {{{"NoteName", "Alpha"},
                     {"NoteDescription", "from a - with a dash"},
                     {"Note", "alpha text"},
                     {"LastUpdated", "1/1/2020 1:00:00 AM"}},
                    {{"NoteName", "Beta"},
                     {"NoteDescription", "second"},
                     {"LastUpdated", "1/2/2020 1:00:00 AM"},
                     {"Picture1", QByteArray(3000, 'p')}},
                    {{"NoteName", "Gamma"}, {"NoteDescription", "not checked"}, {"LastUpdated", "1/3/2020 1:00:00 AM"}}});
        // b knows Alpha already, with a web address a does not have; IDs run higher there.
        WriteTable(b->File(layouts::NoteFile), layouts::Notes(),
                   {{{"NoteName", "Zulu"}, {"NoteDescription", "z"}, {"LastUpdated", "1/1/2019 1:00:00 AM"}},
                    {{"NoteName", "Yankee"}, {"NoteDescription", "y"}, {"LastUpdated", "1/1/2019 1:00:00 AM"}},
                    {{"NoteName", "Alpha"},
                     {"NoteDescription", "old"},
                     {"URL1", "www.b.example"},
                     {"LastUpdated", "1/1/2019 1:00:00 AM"}}});
        StartAndPair();
        // b's user is typing into another note when the notes arrive.
        b->w->TabControl1->setCurrentWidget(b->w->Notes);
        // b's user has Yankee current and is typing into the edit. The typed text must end up in
        // Yankee's description, not in a merged record, and b must stay on the Notes tab.
        QVERIFY(b->w->ClientDataSet3.Locate("NoteName", "Yankee"));
        b->w->Notes->Edit13->setFocus();
        b->w->Notes->Edit13->setText(QStringLiteral("typed in b"));
        // Only Alpha and Beta are checked; Gamma is never sent, so it is missing on b afterwards.
        CheckEntries(a->w->Share->TreeView3, QStringLiteral("Alpha"));
        CheckEntries(a->w->Share->TreeView3, QStringLiteral("Beta"));
        // One yes, for the single question b asks before it adds the received file.
        fixture::Scripted().AnswerQuestion(true);
        // One second of slack on each side of the send bounds the LastUpdated stamp the merge
        // writes.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        SendFromA(2);
        QCOMPARE(a->Progress(), QStringLiteral("Sending Note Data to Mobile Device"));
        // Sending clears a's checks at once.
        QCOMPARE(CheckedCount(a->w->Share->TreeView3), 0);
        QVERIFY(WaitSent());
        QCOMPARE(a->Result(), QStringLiteral("Data Sent to Mobile or Desktop Device on LAN."));
        QVERIFY(QTest::qWaitFor(
            [&] { return b->Result() == QStringLiteral("Notes Data Completely Received from Mobile Device or PC on LAN."); },
            5000));
        QCOMPARE(fixture::Scripted().questions, QStringList{AskedOfB(layouts::TranNoteFile)});
        QCOMPARE(b->w->TabControl1->currentWidget(), static_cast<QWidget *>(b->w->Notes));

        // Merged by name: Alpha updated (its web address kept), Beta new with b's next ID.
        TClientTable &n = b->w->ClientDataSet3;
        // Alpha keeps b's ID 3 and its URL1, which a never sent, while the description, the text
        // and the stamp come from the merge.
        QVERIFY(n.Locate("NoteName", "Alpha"));
        QCOMPARE(n.FieldByName("ID").AsInteger(), 3);
        QCOMPARE(n.FieldByName("NoteDescription").AsString(), QStringLiteral("from a - with a dash"));
        QCOMPARE(n.FieldByName("Note").AsString(), QStringLiteral("alpha text"));
        QCOMPARE(n.FieldByName("URL1").AsString(), QStringLiteral("www.b.example"));
        const QDateTime stamped = datetext::TextToDateTime(n.FieldByName("LastUpdated").AsString());
        QVERIFY2(stamped >= before && stamped <= QDateTime::currentDateTime().addSecs(1),
                 qPrintable(n.FieldByName("LastUpdated").AsString()));
        QVERIFY(n.Locate("NoteName", "Beta"));
        QCOMPARE(n.FieldByName("ID").AsInteger(), 4);
        QCOMPARE(n.FieldByName("Picture1").AsBytes(), QByteArray(3000, 'p'));
        QVERIFY(!n.Locate("NoteName", "Gamma"));
        QVERIFY(n.Locate("NoteName", "Yankee"));
        QCOMPARE(n.FieldByName("NoteDescription").AsString(), QStringLiteral("typed in b"));
        // Read back from b's saved file, which shows the merge reached the disk and not only the
        // window's table.
        QCOMPARE(Column(b->File(layouts::NoteFile), layouts::Notes(), "NoteName", "NoteName"),
                 QStringLiteral("Alpha|Beta|Yankee|Zulu"));
        // The transfer files go once the send has ended and once the notes were merged.
        QVERIFY(!QFile::exists(a->File(layouts::TranNoteFile)));
        QVERIFY(!QFile::exists(b->File(layouts::TranNoteFile)));
        QVERIFY(!b->w->SKIP_FLG);
        // b's notes list now shows all four notes.
        QVERIFY(Entries(b->w->Share->TreeView3).size() == 4);
    }

    // Both sides have a book called Family with different descriptions, and only a has Club. Two
    // of a's contacts are in Family and one is in Club. b holds John Smith twice, once in Family
    // and once in the default book.
    void contactsWithBooksAndTypes()
    {
        // 21 bytes repeated 500 times give a 10500-byte picture blob that must arrive unchanged.
        const QByteArray photo = QByteArray("\x89PNG fake photo bytes").repeated(500);
        WriteTable(b->File(layouts::AddrBookFile), layouts::AddrBooks(),
                   {{{"AddrBookName", "*DEFAULT"}, {"AddrBookDesc", "Default Address Book"}},
                    {{"AddrBookName", "Family"}, {"AddrBookDesc", "b's family"}}});
        WriteTable(a->File(layouts::AddrBookFile), layouts::AddrBooks(),
                   {{{"AddrBookName", "*DEFAULT"}, {"AddrBookDesc", "Default Address Book"}},
                    {{"AddrBookName", "Family"}, {"AddrBookDesc", "a's family"}},
                    {{"AddrBookName", "Club"}, {"AddrBookDesc", "a's club"}, {"Comments", "only a has it"}}});
        WriteTable(
            a->File(layouts::AddressFile), layouts::Contacts(),
            {{{"LastName", "Lee - Chan"},
              {"FirstName", "Ann"},
              {"Phone1", "555-1"},
              {"City", "Oslo"},
              {"ADBookid", "Family"},
              {"ADType", "Neighbour"},
              {"Picture", photo}},
             {{"LastName", "Smith"}, {"FirstName", "John"}, {"City", "Rome"}, {"ADBookid", "Family"}, {"ADType", "Friend"}},
             {{"LastName", "Stray"}, {"FirstName", "Club member"}, {"ADBookid", "Club"}, {"ADType", "Friend"}}});
        WriteTable(b->File(layouts::AddressFile), layouts::Contacts(),
                   {{{"LastName", "Smith"},
                     {"FirstName", "John"},
                     {"Email1", "john@b->example"},
                     {"ADBookid", "Family"},
                     {"ADType", "Friend"},
                     {"Salutation", "Dr."}},
                    {{"LastName", "Smith"}, {"FirstName", "John"}, {"ADBookid", "*DEFAULT"}, {"City", "Paris"}}});
        StartAndPair();
        // Both windows show Family, so a's list offers only its two Family contacts, and on b only
        // Family's Smith is found.
        for (Instance *i : {a, b}) {
            QComboBox *books = i->w->CMBADDRBOOK;
            books->setCurrentIndex(books->findText("Family"));
            QCOMPARE(i->w->SCBOOKID, QStringLiteral("Family"));
        }
        a->w->Share->TabControl3->setCurrentIndex(0);
        // Select-all checks the two Family contacts; Stray, from Club, is not in the list.
        a->w->Share->CHKALL->setChecked(true);
        QCOMPARE(CheckedCount(a->w->Share->TreeView1), 2);
        // A transfer file of an earlier run, readable by others, is not what goes.
        {
            QFile old(a->File("TranAddr.zip"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            QVERIFY(old.setPermissions(old.permissions() | QFileDevice::ReadOther));
        }
        // What b received, as it came.
        QByteArray received;
        // Captures the bytes b received, exactly as they came. The lambda is disconnected when ctx
        // is destroyed at the end of the test.
        QObject ctx;
        connect(b->w->Lan->TetheringAppProfile1, &TLanProfile::ResourceReceived, &ctx, [&](const TLanResource &r) {
            QVERIFY(r.Value->seek(0));
            received = r.Value->readAll();
        });
        fixture::Scripted().AnswerQuestion(true);
        SendFromA(0);
        // Sending unchecks select-all.
        QVERIFY(!a->w->Share->CHKALL->isChecked());
        QVERIFY(WaitSent());
        QCOMPARE(a->Progress(), QStringLiteral("Address Data Sent to PC on LAN or Mobile Device"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return b->Result() == QStringLiteral("Address Book Data Completely Received from Mobile Device or PC on LAN.");
            },
            5000));
        QCOMPARE(fixture::Scripted().questions, QStringList{AskedOfB("TranAddr.zip")});

        // The files of the send are gone once it has ended.
        for (const QString &f : {QStringLiteral("TranAddr.zip"), layouts::TranAddrFile, layouts::TranBookFile})
            QVERIFY2(!QFile::exists(a->File(f)), qPrintable(f));
        // The archive holds exactly the two transfer tables, deflated.
        {
            // The received bytes are written to a file of their own and opened as an archive.
            // Finding two deflated members shows the stale 'old' file was not what went.
            QTemporaryDir copy;
            QFile sent(copy.filePath("sent.zip"));
            QVERIFY(sent.open(QIODevice::WriteOnly));
            sent.write(received);
            sent.close();
            ZipReader zip(sent.fileName());
            const QList<ZipMember> members = zip.Members();
            QCOMPARE(members.size(), 2);
            QCOMPARE(members[0].name, QStringLiteral("TranAddr.cds"));
            QCOMPARE(members[1].name, QStringLiteral("TranBook.cds"));
            QVERIFY(members[0].deflated && members[1].deflated);
        }
        // Found by ID, so the name holding " - " travelled; Smith of the book shown was
        // updated (its e-mail and salutation kept), the other book's Smith left alone.
        const QString addresses = b->File(layouts::AddressFile);
        // By ID, 1 and 2 are b's two Smiths and 3 is the added Lee - Chan. Only ID 1, in Family,
        // took a's city while keeping b's e-mail and salutation; ID 2, in the default book, keeps
        // Paris.
        QCOMPARE(Column(addresses, layouts::Contacts(), "LastName", "ID"), QStringLiteral("Smith|Smith|Lee - Chan"));
        QCOMPARE(Column(addresses, layouts::Contacts(), "City", "ID"), QStringLiteral("Rome|Paris|Oslo"));
        QCOMPARE(Column(addresses, layouts::Contacts(), "Email1", "ID"), QStringLiteral("john@b->example||"));
        QCOMPARE(Column(addresses, layouts::Contacts(), "Salutation", "ID"), QStringLiteral("Dr.||"));
        QCOMPARE(Column(addresses, layouts::Contacts(), "ADBookid", "ID"), QStringLiteral("Family|*DEFAULT|Family"));
        QCOMPARE(Column(addresses, layouts::Contacts(), "ID", "ID"), QStringLiteral("1|2|3"));
        FileCopy contacts(addresses, layouts::Contacts());
        QVERIFY(contacts->Locate("LastName", "Lee - Chan"));
        QCOMPARE(contacts->FieldByName("Picture").AsBytes(), photo);
        // The book "Family" kept its own description; the contact type came along.
        QCOMPARE(Column(b->File(layouts::AddrBookFile), layouts::AddrBooks(), "AddrBookDesc", "AddrBookName"),
                 QStringLiteral("Default Address Book|b's family"));
        // The type Neighbour, new to b, is added to b's type table, and b stays on the Contacts
        // tab with the Family book still shown.
        QVERIFY(b->w->ClientDataSet11.Locate("TypeName", "Neighbour"));
        QCOMPARE(b->w->TabControl1->currentWidget(), static_cast<QWidget *>(b->w->Contacts));
        QCOMPARE(Entries(b->w->Share->TreeView1).size(), 2);
        QCOMPARE(b->w->CMBADDRBOOK->currentText(), QStringLiteral("Family"));
        QVERIFY(!b->w->SKIP_FLG);
        // Nothing of the receipt is left in the receiver's data folder.
        for (const QString &f : layouts::TransferFiles())
            QVERIFY2(!QFile::exists(b->File(f)), qPrintable(f));
        // No temporary file is left among b's files, hidden ones included.
        QCOMPARE(QDir(b->dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList());
    }

    // With umask 022, a plain new file would be readable by others. The archive must still come
    // out 0600, both when new and when written over a file others could read.
    void transferArchiveIsOwnerOnly()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath("TranAddr.zip");
        const QString member = dir.filePath("member");
        QFile m(member);
        QVERIFY(m.open(QIODevice::WriteOnly));
        m.write("member");
        m.close();
        // The previous umask is saved here and put back after the loop.
        const mode_t previous = ::umask(022);
        for (int pass = 0; pass < 2; ++pass) {   // new, then over a file others could read
            if (pass == 1)
                QVERIFY(QFile::setPermissions(archive, QFile::permissions(archive) | QFileDevice::ReadOther));
            ZipWriter zip(archive);
            zip.AddFile(member, "member");
            zip.Close();
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(archive).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }
        ::umask(previous);
    }

    // Two comments of 700 KiB each, 1433600 characters in all, compress far below b's limit of 1
    // MiB (1048576 bytes) but unpack above it.
    void refusedTransferIsNotSent()
    {
        // A contacts archive small enough to be taken that unpacks to more than b takes.
        WriteTable(a->File(layouts::AddressFile), layouts::Contacts(),
                   {{{"LastName", "Long"},
                     {"FirstName", "One"},
                     {"ADBookid", "*DEFAULT"},
                     {"Comments", QString(700 * 1024, QLatin1Char('a'))}},
                    {{"LastName", "Long"},
                     {"FirstName", "Two"},
                     {"ADBookid", "*DEFAULT"},
                     {"Comments", QString(700 * 1024, QLatin1Char('b'))}}});
        StartAndPair();
        // The limit is set on b after pairing, so only this transfer is held to it.
        b->Manager().Options.MaxStreamBytes = 1 << 20;
        const auto before = b->TableBytes();
        a->w->Share->TabControl3->setCurrentIndex(0);
        CheckEntries(a->w->Share->TreeView1);
        QCOMPARE(CheckedCount(a->w->Share->TreeView1), 2);
        SendFromA(0);
        QVERIFY(WaitSent());
        // a hears why from b and shows the reason both as progress and as result. b asks nothing
        // and keeps its tables unchanged, and a's archive is removed.
        QVERIFY2(a->Result().startsWith(QStringLiteral("Address Data was not Sent: ")) &&
                     a->Result().contains(QStringLiteral("the archive unpacks to more than 1 MiB")),
                 qPrintable(a->Result()));
        QCOMPARE(a->Progress(), a->Result());
        QVERIFY(QTest::qWaitFor([&] { return b->Progress().contains(QStringLiteral("unpacks to more than 1 MiB")); }, 5000));
        QVERIFY(fixture::Scripted().questions.isEmpty());
        QCOMPARE(b->TableBytes(), before);
        QVERIFY(!QFile::exists(a->File("TranAddr.zip")));
    }

    // Once a and b are paired, b receives a second link that holds the share key and a's manager
    // id. b closes that link each time and reports it only on the first attempt. It keeps the
    // genuine link, as b's later send to a shows.
    void secondLinkClaimingAPairedPeerIsRefused()
    {
        WriteTable(b->File(layouts::NoteFile), layouts::Notes(),
                   {{{"NoteName", "From b"}, {"NoteDescription", "d"}, {"LastUpdated", "1/1/2020 1:00:00 AM"}}});
        StartAndPair();
        const QByteArray aId = b->Manager().PairedManagers().value(0).ManagerId;
        // a's id as b recorded it, 16 bytes long.
        QCOMPARE(aId.size(), 16);
        // Anyone holding the key may claim a's id, which the probes' answers tell.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Cleared so the second attempt can show that no new message appears.
            b->w->Share->Label29->clear();
            RawPeer impostor(b->Manager().BoundStreamPort(), lancrypto::DeriveShareKey(kPassword));
            // The impostor reads b's hello first, then sends its own hello with a's id.
            impostor.managerId = aId;
            QVERIFY(impostor.Encrypted());
            QVERIFY(!impostor.ReadHelloProfileId().isEmpty());
            impostor.Hello();
            QVERIFY(impostor.WaitClosed(5000));
            // A short wait lets b post its message after the close.
            QTest::qWait(50);
            if (attempt == 0)
                QVERIFY2(b->Progress().startsWith(QStringLiteral("A second link claiming to be Larkdex1")),
                         qPrintable(b->Progress()));
            else
                QCOMPARE(b->Progress(), QString());   // said once
        }
        QCOMPARE(b->w->Share->CMBUSERS->count(), 1);
        QCOMPARE(b->w->Share->CMBUSERS->currentText(), a->w->Lan->LanProfileText);
        // b's next send reaches a.
        b->w->Share->TabControl3->setCurrentIndex(2);
        CheckEntries(b->w->Share->TreeView3);
        fixture::Scripted().AnswerQuestion(true);
        fixture::Click(b->w.get(), "SendBtn");
        QVERIFY(QTest::qWaitFor([&] { return b->Result() == QStringLiteral("Data Sent to Mobile or Desktop Device on LAN."); },
                                10000));
        QVERIFY(QTest::qWaitFor(
            [&] { return a->Result() == QStringLiteral("Notes Data Completely Received from Mobile Device or PC on LAN."); },
            5000));
        QVERIFY(a->w->ClientDataSet3.Locate("NoteName", "From b"));
    }

    // Builds an Addr archive by hand and sends it straight through the profile, bypassing the
    // share page. Two contacts lack a last name, one of them having only blanks, and one book
    // lacks a name; together they make the three records reported.
    void receivedRecordsWithoutTheirNameSkipped()
    {
        StartAndPair();
        QTemporaryDir work;
        const QString addr = work.filePath("TranAddr.cds");
        const QString book = work.filePath("TranBook.cds");
        WriteTable(addr, layouts::Contacts(),
                   {{{"FirstName", "No last name"}, {"ADBookid", "*DEFAULT"}},
                    {{"LastName", "   "}, {"FirstName", "Blank last name"}, {"ADBookid", "*DEFAULT"}},
                    {{"LastName", "Kept"}, {"FirstName", "Whole"}, {"ADBookid", "*DEFAULT"}}});
        WriteTable(book, layouts::AddrBooks(), {{{"AddrBookDesc", "a book without a name"}}, {{"AddrBookName", "Club"}}});
        const QString archive = work.filePath("archive.zip");
        {
            ZipWriter zip(archive);
            zip.AddFile(addr, "TranAddr.cds");
            zip.AddFile(book, "TranBook.cds");
            zip.Close();
        }
        auto file = std::make_unique<QFile>(archive);
        QVERIFY(file->open(QIODevice::ReadOnly));
        fixture::Scripted().AnswerQuestion(true);
        // Users[0] is b, the only paired user; SendStream takes the open file over by unique_ptr.
        QVERIFY(a->w->Lan->TetheringAppProfile1->SendStream(a->w->Lan->Users[0], "Addr", std::move(file)));
        QVERIFY(QTest::qWaitFor([&] { return b->Result().startsWith(QStringLiteral("Address Book Data Completely Received")); },
                                10000));
        QVERIFY2(b->Result().contains(QStringLiteral(" 3 received records could not be added")), qPrintable(b->Result()));
        const QString contacts = b->File(layouts::AddressFile);
        // Among contacts only Kept is added; among the received books, Club is.
        QCOMPARE(Column(contacts, layouts::Contacts(), "LastName", "ID"), QStringLiteral("Kept"));
        QCOMPARE(Column(b->File(layouts::AddrBookFile), layouts::AddrBooks(), "AddrBookName", "ID"),
                 QStringLiteral("*DEFAULT|Club"));
    }

    // An empty TranSchd file is placed in b's folder after pairing, to show it is removed even
    // when the answer is no.
    void answerNoWritesNothing()
    {
        WriteTable(a->File(layouts::ScheduleFile), layouts::Schedule(),
                   {{{"Date", "3/4/2024"},
                     {"DispDate", "3/4/2024"},
                     {"BTime", "9:00:00 AM"},
                     {"ETime", "10:00:00 AM"},
                     {"EventDescription", "Dentist"}}});
        StartAndPair();
        WriteTable(b->File(layouts::TranSchdFile), layouts::Schedule(), {});
        const auto before = b->TableBytes();
        CheckEntries(a->w->Share->TreeView2);
        // No to b's question, so the snapshot taken before must match afterwards.
        fixture::Scripted().AnswerQuestion(false);
        SendFromA(1);
        QVERIFY(WaitSent());
        QCOMPARE(a->Progress(), QStringLiteral("Schedule Info Sent to Mobile Device"));
        QVERIFY(QTest::qWaitFor([&] { return fixture::Scripted().questions.size() == 1; }, 5000));
        QCOMPARE(fixture::Scripted().questions.first(), AskedOfB(layouts::TranSchdFile));
        // A short wait gives b time to act on the answer before the tables are compared.
        QTest::qWait(50);
        QCOMPARE(b->TableBytes(), before);
        // The earlier transfer file of that kind is gone all the same.
        QVERIFY(!QFile::exists(b->File(layouts::TranSchdFile)));
    }

    // A stream described as Picture is none of the kinds b takes. a's StreamSent reports failure,
    // b asks nothing and writes nothing, and b's status still shows the connection.
    void foreignDescriptionIgnored()
    {
        StartAndPair();
        const auto before = b->TableBytes();
        auto picture = std::make_unique<QBuffer>();
        picture->setData(QByteArray(5000, 'x'));
        picture->open(QIODevice::ReadOnly);
        bool done = false, ok = true;
        connect(a->w->Lan->TetheringAppProfile1, &TLanProfile::StreamSent, this, [&](int, bool sent) {
            done = true;
            ok = sent;
        });
        QVERIFY(a->w->Lan->TetheringAppProfile1->SendStream(a->w->Lan->Users[0], "Picture", std::move(picture)));
        QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
        QVERIFY(!ok);
        QTest::qWait(50);
        QVERIFY(fixture::Scripted().questions.isEmpty());
        QCOMPARE(b->TableBytes(), before);
        QCOMPARE(b->Progress(), QStringLiteral("Sucessfully Connected to Mobile Device"));
    }

    void linkCases_data()
    {
        QTest::addColumn<QString>("kind");
        // clang-format off
        QTest::newRow("wrong password") << "password";
        QTest::newRow("foreign manager text") << "manager";
        QTest::newRow("profile prefixes") << "profiles";
        // clang-format on
    }

    // b's manager is changed before SetEnabled(false) and SetEnabled(true) restart it, so the
    // change applies to what a then meets. a searches only b's discovery port.
    void linkCases()
    {
        QFETCH(QString, kind);
        a->Start();
        b->Start();
        TLanManager &m = b->Manager();
        QList<std::shared_ptr<TLanProfile>> extra;
        if (kind == "password") {
            // password: b answers with another secret, so pairing fails on a with the wrong-key
            // text and leaves both user lists empty.
            m.OnRequestManagerPassword = [](QString &p) { p = QStringLiteral("not the same secret"); };
        } else if (kind == "manager") {
            // manager: a trailing blank on b's manager text means a finds no desk, and b learns of
            // no remote profile.
            m.Text = QStringLiteral("Larkdex1 ");
        } else {
            // profiles: six extra profiles on b, with case, leading blanks, prefix and duplicates
            // varied.
            for (const char *text :
                 {"Larkdex2", "larkdex2:lower", " Larkdex2:blank", "Larkdex2:Twin 1", "Larkdex2:Twin 1", "Larkdex"}) {
                auto p = std::make_shared<TLanProfile>(m);
                p->Text = QString::fromLatin1(text);
                p->SetEnabled(true);
                extra << p;
            }
        }
        m.SetEnabled(false);
        m.SetEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return a->Manager().Listening() && m.Listening(); }, 10000));
        TargetPorts({m.BoundDiscoveryPort()});
        if (kind == "manager")   // and a target that is no address: said, and passed over
            fixture::SetInstallSetting(installsettings::LanDiscoveryTargets,
                                       QStringLiteral("127.0.0.1:%1,nonsense").arg(m.BoundDiscoveryPort()));
        fixture::Click(a->w.get(), "ConnectBtn");
        QComboBox *users = a->w->Share->CMBUSERS;
        if (kind == "password") {
            QVERIFY(QTest::qWaitFor([&] { return a->Progress().startsWith(QStringLiteral("Pairing with")); }, 10000));
            QVERIFY2(a->Progress().contains(QStringLiteral("wrong key: the share passwords differ")), qPrintable(a->Progress()));
            QCOMPARE(users->count(), 0);
            QVERIFY(!a->w->Share->SendBtn->isEnabled());
            QCOMPARE(b->w->Share->CMBUSERS->count(), 0);
        } else if (kind == "manager") {
            QVERIFY(QTest::qWaitFor([&] { return a->Progress().startsWith(QStringLiteral("No other Larkdex Desk")); }, 5000));
            QVERIFY2(a->Progress().contains(QStringLiteral("\"nonsense\" is not an IPv4 address:port")),
                     qPrintable(a->Progress()));
            QCOMPARE(users->count(), 0);
            QVERIFY(m.RemoteProfiles().isEmpty());
        } else {
            QVERIFY(QTest::qWaitFor([&] { return users->count() == 4; }, 10000));
            QStringList texts;
            for (int i = 0; i < users->count(); ++i)
                texts << users->itemText(i);
            // Four entries: b's own profile, Larkdex2 and both Twin 1 twins. The lower-case
            // prefix, the leading blank and the bare Larkdex are not listed; Users[1] is extra[0].
            QCOMPARE(texts, (QStringList{b->w->Lan->LanProfileText, "Larkdex2", "Larkdex2:Twin 1", "Larkdex2:Twin 1"}));
            // Each entry stands for its own profile, twins included.
            QCOMPARE(a->w->Lan->Users[1].ProfileId, extra[0]->Id());
            // Users[2] and Users[3] are extra[3] and extra[4], the twins, each with its own
            // profile id.
            QCOMPARE(a->w->Lan->Users[2].ProfileId, extra[3]->Id());
            QCOMPARE(a->w->Lan->Users[3].ProfileId, extra[4]->Id());
            // The first entry, b's own profile, stays selected.
            QCOMPARE(users->currentIndex(), 0);
        }
    }

    // The profile text is Larkdex2:, then the name as typed, blanks included, then one space and a
    // number from 0 to 149. For example, '  Bo ' gives Larkdex2:  Bo  followed by the number; an
    // empty or all-blank name leaves only the number.
    void displayNameInProfileText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        // clang-format off
        QTest::newRow("a name") << "Anna" << "^Larkdex2:Anna (\\d+)$";
        QTest::newRow("blanks around kept") << "  Bo " << "^Larkdex2:  Bo  (\\d+)$";
        QTest::newRow("empty") << "" << "^Larkdex2:(\\d+)$";
        QTest::newRow("only blanks") << "   " << "^Larkdex2:(\\d+)$";
        // clang-format on
    }

    void displayNameInProfileText()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        // Sharing is off, as no link is needed. Typing into Edit34 updates the option at once, and
        // FormShow rebuilds the profile text.
        SharingOff();
        a->Start();
        a->w->Share->Edit34->setText(name);
        QCOMPARE(a->w->Options.IPUSER_NAME, name);
        a->w->Lan->FormShow();
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(a->w->Lan->LanProfileText);
        QVERIFY2(m.hasMatch(), qPrintable(a->w->Lan->LanProfileText));
        QVERIFY(m.captured(1).toInt() >= 0 && m.captured(1).toInt() <= 149);
    }

    // A note is checked by hand first. Select-all on the schedule page then checks only that
    // page's entry and leaves the note check as it was. Clearing select-all leaves both pages with
    // no check.
    void selectAllChecksThePageShown()
    {
        WriteTable(a->File(layouts::NoteFile), layouts::Notes(),
                   {{{"NoteName", "N1"}, {"NoteDescription", "d"}, {"LastUpdated", "1/1/2020 1:00:00 AM"}}});
        WriteTable(a->File(layouts::ScheduleFile), layouts::Schedule(),
                   {{{"Date", "3/4/2024"}, {"BTime", "9:00:00 AM"}, {"ETime", "10:00:00 AM"}, {"EventDescription", "E"}}});
        SharingOff();
        a->Start();
        TSharePage &s = *a->w->Share;
        CheckEntries(s.TreeView3);
        s.TabControl3->setCurrentIndex(1);
        s.CHKALL->setChecked(true);
        QCOMPARE(CheckedCount(s.TreeView2), 1);
        QCOMPARE(CheckedCount(s.TreeView3), 1);
        s.CHKALL->setChecked(false);
        QCOMPARE(CheckedCount(s.TreeView2), 0);
        QCOMPARE(CheckedCount(s.TreeView3), 0);
    }

    void peerClosingMidStream()
    {
        b->Start();
        QVERIFY(QTest::qWaitFor([&] { return b->Manager().Listening(); }, 10000));
        QTemporaryDir held;
        // Only b runs, and its temporary folder is redirected to held so an open or leftover
        // stream file can be seen.
        b->Manager().Options.TempFolder = held.path();
        const auto before = b->TableBytes();
        // A peer that begins a notes stream, sends part of it and is gone.
        RawPeer raw(b->Manager().BoundStreamPort(), lancrypto::DeriveShareKey(kPassword));
        QVERIFY(raw.Encrypted());
        // The profile id b announces in its hello is where the stream must be addressed.
        const QByteArray to = raw.ReadHelloProfileId();
        raw.Hello();
        QVERIFY(QTest::qWaitFor([&] { return b->w->Share->CMBUSERS->count() == 1; }, 5000));
        // b lists the raw peer as Larkdex2:raw.
        QCOMPARE(b->w->Share->CMBUSERS->currentText(), QStringLiteral("Larkdex2:raw"));
        // A Note stream with id 7 is begun with 100000 bytes declared, and then 40000 bytes of it
        // are sent under that id.
        raw.Begin(7, to, "Note", 100000);
        raw.Frame(3, RawPeer::U32(7) + QByteArray(40000, 'n'));
        // The stream is being held (a temporary file open in that folder) when the peer goes.
        QVERIFY(QTest::qWaitFor([&] { return FilesOpenIn(held.path()) == 1; }, 5000));
        // The socket is dropped mid-stream. b must remove the user, close and delete the held
        // file, ask nothing and change no table.
        raw.sock.abort();
        QVERIFY(QTest::qWaitFor([&] { return b->w->Share->CMBUSERS->count() == 0; }, 5000));
        QVERIFY(!b->w->Share->SendBtn->isEnabled());
        QCOMPARE(FilesOpenIn(held.path()), 0);
        QVERIFY2(FilesLeftIn(held.path()).isEmpty(), qPrintable(FilesLeftIn(held.path()).join(", ")));
        QVERIFY(fixture::Scripted().questions.isEmpty());
        QCOMPARE(b->TableBytes(), before);
        QVERIFY(!QFile::exists(b->File(layouts::TranNoteFile)));
    }

    // Each case sends a bad payload from a to b under a description. b must refuse it before
    // asking anything, change no table, leave no transfer file and keep no transfer table open.
    void badPayloadsChangeNothing()
    {
        struct Case {
            const char *name;
            const char *description;
            const char *why;   // in the receiver's message; empty: refused by the link itself
        };
        const Case cases[] = {
            {"random", "Addr", "not a readable ZIP archive"},
            {"random", "Note", "the received file"},
            {"traversal", "Addr", "\"../TranAddr.cds\", which is not a transfer file"},
            {"folder", "Addr", "\"sub/TranAddr.cds\", which is not a transfer file"},
            {"extra", "Addr", "\"notes.txt\", which is not a transfer file"},
            {"link", "Addr", "is a link"},
            {"bomb", "Addr", "more than 8 MiB"},
            {"layout", "Note", "layout"},
            {"zippedlayout", "Addr", "layout"},
            {"oversize", "Schd", ""},
        };
        StartAndPair();
        // b's limit is 8 MiB (8388608 bytes). The oversize case sends 9 MiB of random bytes, and
        // the bomb case 64 MiB of zeros packed small.
        b->Manager().Options.MaxStreamBytes = 8 << 20;
        QTemporaryDir work;
        const QString addr = work.filePath("TranAddr.cds");
        const QString book = work.filePath("TranBook.cds");
        WriteTable(addr, layouts::Contacts(), {{{"LastName", "Evil"}, {"FirstName", "Eve"}}});
        WriteTable(book, layouts::AddrBooks(), {});
        const auto before = b->TableBytes();
        int n = 0;
        for (const Case &c : cases) {
            const QString kind = QString::fromLatin1(c.name);
            const QString payload = work.filePath(QStringLiteral("payload%1").arg(++n));
            // Random bytes make a payload that is neither an archive nor a table.
            if (kind == "random" || kind == "oversize") {
                QByteArray bytes(kind == "oversize" ? (9 << 20) : 40000, '\0');
                for (int i = 0; i < bytes.size(); ++i)
                    bytes[i] = char(QRandomGenerator::global()->bounded(256));
                QFile f(payload);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            } else if (kind == "layout") {
                WriteTable(payload, layouts::Contacts(), {{{"LastName", "Wrong"}}});
            } else if (kind == "link") {
                // Built with libzip directly: a Unix mode in the high 16 bits of the external
                // attributes marks the entry as a symbolic link, whose content is the link's
                // target path.
                int err = 0;
                zip_t *z = zip_open(QFile::encodeName(payload).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
                QVERIFY(z);
                static const char target[] = "../../etc/passwd";
                const zip_int64_t i = zip_file_add(z, "TranAddr.cds", zip_source_buffer(z, target, sizeof target - 1, 0), 0);
                QVERIFY(i >= 0);
                QCOMPARE(zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16), 0);
                QCOMPARE(zip_close(z), 0);
            } else {
                // Member names that leave the folder or sit in a subfolder, an extra member, an
                // oversized member, and a notes table stored under a contacts name.
                ZipWriter zip(payload);
                if (kind == "traversal") {
                    zip.AddFile(addr, "../TranAddr.cds");
                } else if (kind == "folder") {
                    zip.AddFile(addr, "sub/TranAddr.cds");
                } else if (kind == "extra") {
                    zip.AddFile(addr, "TranAddr.cds");
                    zip.AddFile(book, "TranBook.cds");
                    zip.AddFile(book, "notes.txt");
                } else if (kind == "bomb") {
                    // 64 MiB of zeros in a small archive.
                    const QString zeros = work.filePath("zeros");
                    QFile f(zeros);
                    QVERIFY(f.open(QIODevice::WriteOnly));
                    const QByteArray block(1 << 20, '\0');
                    for (int i = 0; i < 64; ++i)
                        f.write(block);
                    f.close();
                    zip.AddFile(zeros, "TranAddr.cds");
                } else if (kind == "zippedlayout") {
                    const QString wrong = work.filePath("wrong");
                    WriteTable(wrong, layouts::Notes(), {{{"NoteName", "x"}}});
                    zip.AddFile(wrong, "TranAddr.cds");
                }
                zip.Close();
            }
            // Cleared so the wait below matches this case's message, not the previous one's.
            b->w->Share->Label29->clear();
            auto file = std::make_unique<QFile>(payload);
            QVERIFY(file->open(QIODevice::ReadOnly));
            bool done = false, ok = false;
            QString error;
            // A fresh context for each case: the lambda is disconnected when ctx is destroyed at
            // the end of the iteration, so earlier cases' captures are never called.
            QObject ctx;
            connect(a->w->Lan->TetheringAppProfile1, &TLanProfile::StreamSent, &ctx, [&](int, bool sent, const QString &e) {
                done = true;
                ok = sent;
                error = e;
            });
            QVERIFY(a->w->Lan->TetheringAppProfile1->SendStream(a->w->Lan->Users[0], c.description, std::move(file)));
            QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
            if (!*c.why) {
                // Refused by its declared size, before any of it is kept.
                QVERIFY2(!ok && error.contains(QStringLiteral("8 MiB")), qPrintable(error));
            } else {
                // Refused before it is acknowledged: the sender hears why.
                QVERIFY2(!ok && error.contains(QLatin1String(c.why)), qPrintable(error));
                QVERIFY2(QTest::qWaitFor(
                             [&] {
                                 return b->Progress().startsWith(QStringLiteral("The data sent from ") +
                                                                 a->w->Lan->LanProfileText + ' ');
                             },
                             10000),
                         c.name);
                QVERIFY2(b->Progress().contains(QLatin1String(c.why)), qPrintable(b->Progress()));
                // b shows the same message as progress and as result.
                QCOMPARE(b->Result(), b->Progress());
            }
            QVERIFY2(fixture::Scripted().questions.isEmpty(), c.name);
            QVERIFY2(b->TableBytes() == before, c.name);
            for (const QString &f : {QStringLiteral("TranAddr.zip"), layouts::TranAddrFile, layouts::TranBookFile,
                                     layouts::TranNoteFile, layouts::TranSchdFile})
                QVERIFY2(!QFile::exists(b->File(f)), qPrintable(f));
            // ClientDataSet7 and ClientDataSet9 must not be active after any case.
            QVERIFY(!b->w->ClientDataSet7.Active() && !b->w->ClientDataSet9.Active());
        }
    }
};

LARKDEX_TEST_MAIN(TestLanShare)
#include "tst_lanshare.moc"
