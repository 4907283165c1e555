// Files the user picks, or a stored name gives, that are no regular file (a named pipe, a
// device): refused at once with the file named, and what was typed stays and is stored.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/AddrBook.h"
#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "platform/Navigator.h"
#include "store/FileCheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <sys/stat.h>

using namespace mainfixture;

class TestPickedFiles : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pipePickedIsRefusedAtOnce_data();
    void pipePickedIsRefusedAtOnce();
    void bookIconThatIsAPipeAtStart();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    void TypeInto(QWidget *field, const QString &text);
    std::unique_ptr<TLark1> w;
};

void TestPickedFiles::init() { BeginCase(); }

void TestPickedFiles::cleanup()
{
    Stop(w);
    EndCase();
}

void TestPickedFiles::TypeInto(QWidget *field, const QString &text)
{
    field->setFocus(Qt::OtherFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();   // a new record's name comes filled in
    QTest::keyClicks(field, text);
}

void TestPickedFiles::pipePickedIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("kind");   // "pipe", or "link" to a pipe
    for (const char *place : {"contact photo", "note picture", "book icon", "letter body"})
        QTest::newRow(place) << place << "pipe";
    // clang-format off
    QTest::newRow("contact photo through a link") << "contact photo" << "link";
    QTest::newRow("letter body through a link") << "letter body" << "link";
    // clang-format on
}

// Opening a named pipe for reading would wait for a writer that never comes: the window
// would never return and what was typed would go with a kill.
void TestPickedFiles::pipePickedIsRefusedAtOnce()
{
    QFETCH(QString, place);
    QFETCH(QString, kind);
    const QString pipe = Path("pic.png");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QString picked = pipe;
    if (kind == "link") {
        picked = Path("chosen.png");
        QVERIFY(QFile::link(pipe, picked));
    }
    w = Start(true);
    auto clickTool = [&](const char *name) { QTest::mouseClick(fixture::Find<QToolButton>(w->ToolBar1, name), Qt::LeftButton); };
    QWidget *typedInto = nullptr;
    if (place == "contact photo") {
        clickTool("TAddBtn");
        TypeInto(typedInto = w->Contacts->Edit1, "PicTest");
        fixture::Scripted().AnswerOpenFile(picked);
        QTest::mouseClick(w->Contacts->OpenBtn, Qt::LeftButton);
    } else if (place == "note picture") {
        w->TabControl1->setCurrentWidget(w->Notes);
        clickTool("TAddBtn");
        TypeInto(typedInto = w->Notes->Edit12, "PicTest");
        fixture::Scripted().AnswerOpenFile(picked);
        fixture::Click(w->Notes, "OpenPhtBtn2");
    } else if (place == "book icon") {
        QTest::mouseClick(w->AdBookBtn, Qt::LeftButton);
        TAddrBook1 *books = w->AddrBook1();
        books->BindNavigator1->Click(Navigator::Insert);
        // The user works in that window: leaving its name field writes the name.
        books->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(books));
        TypeInto(typedInto = books->Edit1, "PicTest");
        fixture::Scripted().AnswerOpenFile(picked);
        QTest::mouseClick(books->OpenBtn, Qt::LeftButton);
    } else {
        w->TabControl1->setCurrentWidget(w->Letters);
        clickTool("TAddBtn");
        TypeInto(typedInto = w->Letters->Edit42, "PicTest");
        TypeInto(w->Letters->Memo2, "Dear friends");
        fixture::Scripted().AnswerOpenFile(picked);
        QTest::mouseDClick(w->Letters->Memo2->viewport(), Qt::LeftButton);
        QCOMPARE(w->Letters->Memo2->toPlainText(), QStringLiteral("Dear friends"));
    }
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    const QString error = fixture::Scripted().errors.first();
    QVERIFY2(error.contains(QFileInfo(picked).fileName()) && error.contains(QStringLiteral("named pipe (FIFO)")),
             qPrintable(error));
    QCOMPARE(qobject_cast<QLineEdit *>(typedInto)->text(), QStringLiteral("PicTest"));

    // What was typed reaches its file with the close.
    Stop(w);
    struct Where {
        const char *place, *file, *field;
        FieldDefList (*layout)();
    };
    for (const Where &at : {Where{"contact photo", "Addresses.cds", "LastName", layouts::Contacts},
                            Where{"note picture", "Notes.cds", "NoteName", layouts::Notes},
                            Where{"book icon", "AddrBook.cds", "AddrBookName", layouts::AddrBooks},
                            Where{"letter body", "Letters.cds", "LetterName", layouts::Letters}}) {
        if (place != QLatin1String(at.place))
            continue;
        FileCopy stored(Path(at.file), at.layout());
        QVERIFY(stored->Locate(at.field, QVariant(QStringLiteral("PicTest"))));
        if (place == "letter body")
            QCOMPARE(stored->FieldByName("LetterBody").AsString(), QStringLiteral("Dear friends"));
    }
    QCOMPARE(filecheck::KindOf(pipe), filecheck::Kind::Fifo);
}

// The default book's icon comes from a stored name: a pipe there neither holds the start nor
// gives the book an icon.
void TestPickedFiles::bookIconThatIsAPipeAtStart()
{
    QCOMPARE(::mkfifo(QFile::encodeName(Path("Books.Ico")).constData(), 0600), 0);
    w = Start();
    TClientTable &books = w->ClientDataSet0;
    QVERIFY(books.Locate("AddrBookName", QVariant(QStringLiteral("*DEFAULT"))));
    QVERIFY(books.FieldByName("AddrBookIcon").IsNull());
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

LARKDEX_TEST_MAIN(TestPickedFiles)
#include "tst_pickedfiles.moc"
