/*
 * Tests the application's dialog service in two ways: through the service that Dialogs() returns
 * under test, and through the real Qt dialogs. In the first way, a test queues answers with the
 * Answer* calls and then calls Dialogs(). Each call takes the next answer of its kind and records
 * its arguments, and the test reads those records back. The real-dialog tests open a
 * fixture::RealDialogsScope and register a fixture::WhenModal callback. Because the dialog call
 * blocks, that callback is how the test reaches the modal widget to inspect and close it. Other
 * tests cover ToQtFilter's filter conversion and how Guarded and unguarded handlers route
 * exceptions to the error box.
 */
#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "pages/ContactsPage.h"
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <stdexcept>
#include <sys/stat.h>

using fixture::Scripted;

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before every test function, so answers and records left by one test cannot
    // satisfy or pollute the next.
    void init() { Scripted().Reset(); }

    // Each "label|patterns" pair becomes "label (patterns)" with ';' turned into spaces, and pairs
    // are joined by ";;". For example, "Text|*.txt|All|*.*" becomes "Text (*.txt);;All (*.*)". A
    // label without patterns gets "(*)", and an empty filter stays empty.
    void filterConversion_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("one pair") << "Picture Files|*.jpg;*.bmp" << "Picture Files (*.jpg *.bmp)";
        QTest::newRow("two pairs") << "Text|*.txt|All|*.*" << "Text (*.txt);;All (*.*)";
        QTest::newRow("no patterns") << "Anything" << "Anything (*)";
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }

    void filterConversion()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(ToQtFilter(filter), expected);
    }

    // Answers of one kind are used in the order they were queued, so the first question gets true
    // and the second gets false, and the colours come out red and then none.
    void scriptedAnswersAndRecords()
    {
        // Calls made through Dialogs() reach the same object the test scripts, so the
        // application's own entry point sees the queued answers.
        QCOMPARE(&Dialogs(), static_cast<DialogService *>(&Scripted()));
        Scripted().AnswerQuestion(true);
        Scripted().AnswerQuestion(false);
        Scripted().AnswerOpenFile(QStringLiteral("/tmp/a.jpg"));
        Scripted().AnswerColor(QColor(Qt::red));
        // An empty optional is the answer for a colour dialog the user cancelled, so the second
        // PickColor returns no colour.
        Scripted().AnswerColor(std::nullopt);
        Scripted().AnswerPrinterSetup(true);

        QVERIFY(Dialogs().Question(QStringLiteral("First?")));
        QVERIFY(!Dialogs().Question(QStringLiteral("Second?")));
        Dialogs().Warning(QStringLiteral("Refused."));
        QCOMPARE(Dialogs().OpenFile(QStringLiteral("Open"), QStringLiteral("Picture Files|*.jpg"), QStringLiteral("/tmp")),
                 QStringLiteral("/tmp/a.jpg"));
        QCOMPARE(Dialogs().PickColor(QColor(Qt::white), QString()), std::optional<QColor>(QColor(Qt::red)));
        QCOMPARE(Dialogs().PickColor(QColor(Qt::red), QString()), std::optional<QColor>());
        QVERIFY(Dialogs().PrinterSetup(nullptr));

        // Every call is recorded with its arguments, in call order, whatever the answer. Warning
        // takes no answer but is still listed.
        QCOMPARE(Scripted().questions, (QStringList{"First?", "Second?"}));
        QCOMPARE(Scripted().warnings, QStringList{"Refused."});
        QCOMPARE(Scripted().openAsks.size(), 1);
        QCOMPARE(Scripted().openAsks[0].filter, QStringLiteral("Picture Files|*.jpg"));
        QCOMPARE(Scripted().openAsks[0].startFolder, QStringLiteral("/tmp"));
        // colorAsks holds the initial colour each PickColor was given, not the answer returned.
        QCOMPARE(Scripted().colorAsks, (QList<QColor>{Qt::white, Qt::red}));
        QCOMPARE(Scripted().printerAsks, 1);
        // All six queued answers were taken, so nothing is left over.
        QVERIFY(Scripted().UnusedAnswers().isEmpty());
    }

    void unusedAnswersAreListed()
    {
        Scripted().AnswerQuestion(true);
        Scripted().AnswerSaveFile(QStringLiteral("/tmp/x"));
        // Leftover answers are listed by kind and value in queue order, with a true question
        // answer shown as "Yes".
        QCOMPARE(Scripted().UnusedAnswers(), (QStringList{"question: Yes", "save file: /tmp/x"}));
    }

    void missingAnswerFailsTheTest()
    {
        // Asking a question with nothing queued fails the test. Marking that failure expected with
        // Continue lets the function go on and check that the question was still recorded.
        QEXPECT_FAIL("", "a question without a queued answer fails the test", Continue);
        QVERIFY(!Dialogs().Question(QStringLiteral("Unexpected?")));
        QCOMPARE(Scripted().questions, QStringList{"Unexpected?"});
    }

    void guardedShowsErrors_data()
    {
        // Kind 1 throws a TableError, 2 a std::exception, 3 a value that is no exception at all,
        // and 0 throws nothing. The expected error box text is the exception's message, or
        // "Unknown error." for the int.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("table error") << 1 << QStringList{"Table not in edit or insert mode"};
        QTest::newRow("std exception") << 2 << QStringList{"disk full"};
        QTest::newRow("anything else") << 3 << QStringList{"Unknown error."};
        QTest::newRow("no error") << 0 << QStringList{};
    }

    void guardedShowsErrors()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, errors);
        bool after = false;
        // Guarded catches what the lambda throws, so the test goes on; after is set only when the
        // body runs to its end.
        Guarded([&] {
            if (kind == 1)
                throw TableError(QStringLiteral("Table not in edit or insert mode"));
            if (kind == 2)
                throw std::runtime_error("disk full");
            if (kind == 3)
                throw 42;
            after = true;
        });
        QCOMPARE(after, kind == 0);
        // errors holds the texts the error box was shown with, and stays empty when nothing was
        // thrown.
        QCOMPARE(Scripted().errors, errors);
    }

    // A handler that forgot its guard: the event delivery shows the error in the error box,
    // and the program goes on, with what was typed written at the close.
    void unguardedHandlerShowsTheErrorBox_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("click") << false;
        QTest::newRow("queued call") << true;
    }

    void unguardedHandlerShowsTheErrorBox()
    {
        QFETCH(bool, queued);
        // A fresh data folder, so the contacts file read at the end holds only what this test
        // typed.
        fixture::TempDataFolder folder;
        auto w = mainfixture::Start();
        w->TabControl1->setCurrentWidget(w->Contacts);
        // Pressing the toolbar's add button starts a new contact, which the typed last name is
        // entered into.
        fixture::Click(w->ToolBar1, QStringLiteral("TAddBtn"));
        QLineEdit *lastName = w->Contacts->Edit1;
        lastName->setFocus();
        QTest::keyClicks(lastName, QStringLiteral("Keeper"));
        const auto unguarded = [] { throw std::runtime_error("the handler failed"); };
        if (queued) {
            // A queued call runs the lambda later from the event loop, so the exception leaves
            // event delivery, not this test function.
            QMetaObject::invokeMethod(w.get(), unguarded, Qt::QueuedConnection);
        } else {
            // Here the lambda runs inside the mouse click's event delivery, through the button's
            // clicked signal.
            auto *button = new QPushButton(QStringLiteral("Unguarded"), w->ToolBar1);
            QObject::connect(button, &QPushButton::clicked, w.get(), unguarded);
            button->show();
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Polls the event loop until the error is recorded, which the queued case needs because
        // its call has not run yet.
        QTRY_COMPARE(Scripted().errors, QStringList{"the handler failed"});
        // Still running: the window is up, its event loop delivers, the typing is where it was.
        QVERIFY(w->isVisible());
        bool delivered = false;
        // A zero-delay timer that fires shows the event loop still delivers after the exception.
        QTimer::singleShot(0, w.get(), [&] { delivered = true; });
        QTRY_VERIFY(delivered);
        QCOMPARE(lastName->text(), QStringLiteral("Keeper"));
        // Closing writes the typed record to the file. The errors are checked again to show that
        // closing added no further error box.
        mainfixture::Stop(w);
        QCOMPARE(Scripted().errors, QStringList{"the handler failed"});
        // A copy of the contacts file written at close is read with the contacts layout. A single
        // "Keeper" means the new contact was saved exactly once.
        mainfixture::FileCopy contacts(folder.File(layouts::AddressFile), layouts::Contacts());
        QCOMPARE(mainfixture::Column(*contacts, QStringLiteral("LastName")), QStringList{"Keeper"});
    }

    // The real message boxes, driven as a user would.
    void realQuestion_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("expected");
        // clang-format off
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("Escape") << "Escape" << false;
        // clang-format on
    }

    void realQuestion()
    {
        QFETCH(QString, press);
        QFETCH(bool, expected);
        // For this scope, Dialogs() shows real message boxes; WhenModal's callback runs once the
        // box is up and modal.
        fixture::RealDialogsScope real;
        QString seenText, seenTitle;
        Qt::TextFormat seenFormat = Qt::AutoText;
        fixture::WhenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                fixture::Fail(QStringLiteral("no message box"));
            seenText = box->text();
            seenTitle = box->windowTitle();
            seenFormat = box->textFormat();
            if (press == QLatin1String("Escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(press == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // The title is "Warning" even for a question. The text is set as plain text, so the "<b>"
        // tags appear literally rather than as bold.
        QCOMPARE(Dialogs().Question(QStringLiteral("Add <b>Addr</b> ?")), expected);
        QCOMPARE(seenText, QStringLiteral("Add <b>Addr</b> ?"));
        QCOMPARE(seenTitle, QStringLiteral("Warning"));
        QCOMPARE(seenFormat, Qt::PlainText);
    }

    void realWarningAndErrorBox_data()
    {
        QTest::addColumn<bool>("error");
        QTest::newRow("warning") << false;
        QTest::newRow("error box") << true;
    }

    void realWarningAndErrorBox()
    {
        QFETCH(bool, error);
        fixture::RealDialogsScope real;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        fixture::WhenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                fixture::Fail(QStringLiteral("no message box"));
            icon = box->icon();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        if (error)
            ShowErrorBox(QStringLiteral("Cannot open TranNote.cds"));
        else
            Dialogs().Warning(QStringLiteral("Cannot open TranNote.cds"));
        // The two calls differ only in the icon: Critical for ShowErrorBox, Warning for
        // Dialogs().Warning.
        QCOMPARE(icon, error ? QMessageBox::Critical : QMessageBox::Warning);
        QCOMPARE(text, QStringLiteral("Cannot open TranNote.cds"));
    }

    void realOpenAndSaveFile_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }

    void realOpenAndSaveFile()
    {
        QFETCH(bool, save);
        fixture::TempDataFolder folder;
        const QString path = folder.File(QStringLiteral("photo.jpg"));
        // The open case creates an empty photo.jpg first so there is an existing file to pick; the
        // save case picks a name not yet on disk.
        if (!save) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        fixture::RealDialogsScope real;
        QStringList filters;
        QString directory;
        fixture::WhenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog)
                fixture::Fail(QStringLiteral("no file dialog"));
            filters = dialog->nameFilters();
            directory = dialog->directory().absolutePath();
            // Typed into the name field, as a user would.
            fixture::Find<QLineEdit>(dialog, QStringLiteral("fileNameEdit"))->setText(path);
            static_cast<QDialog *>(dialog)->accept();
        });
        const QString filter = QStringLiteral("Picture Files|*.jpg;*.bmp");
        const QString got = save ? Dialogs().SaveFile(QStringLiteral("Save"), filter, folder.Path())
                                 : Dialogs().OpenFile(QStringLiteral("Open"), filter, folder.Path());
        QCOMPARE(got, path);
        // The dialog receives the filter already converted to Qt's form and starts in the given
        // folder, compared as absolute paths.
        QCOMPARE(filters, QStringList{"Picture Files (*.jpg *.bmp)"});
        QCOMPARE(directory, QDir(folder.Path()).absolutePath());
    }

    // The folders a file dialog was used in are kept where only the owner can read them.
    void fileDialogHistoryIsOwnerOnly_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 277, the owner's bits too") << 0277;
    }

    void fileDialogHistoryIsOwnerOnly()
    {
        QFETCH(int, mask);
        fixture::TempDataFolder folder;
        const QString settings = folder.File(QStringLiteral("config"));
        // The umask is changed only around creating the history and opening the dialog, and the
        // old mask is restored before the files are checked.
        const mode_t old = ::umask(mode_t(mask));
        QString why;
        // On failure, why holds the reason, which QVERIFY2 prints.
        const bool kept = KeepDialogHistoryIn(settings, &why);
        QVERIFY2(kept, qPrintable(why));
        {
            fixture::RealDialogsScope real;
            // The dialog is cancelled at once; just opening it in the folder is enough for its
            // lastVisited history to be written.
            fixture::WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
            QCOMPARE(Dialogs().OpenFile(QStringLiteral("Open"), QString(), folder.Path()), QString());
        }
        ::umask(old);
        // Qt's file dialog keeps its history in QtProject.conf under the settings path set above.
        const QString history = settings + QStringLiteral("/QtProject.conf");
        QVERIFY(fixture::FileBytes(history).contains("lastVisited"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(settings).constData(), &st), 0);
        // The modes must be exactly 0700 and 0600 under either mask. Umask 000 would otherwise
        // leave group and other bits, and 0277 would strip the owner's own bits, so that, for
        // example, a 0777 folder would come out 0500.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(::stat(QFile::encodeName(history).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void realFileCancelled()
    {
        fixture::RealDialogsScope real;
        fixture::WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        // A cancelled open dialog returns an empty string.
        QCOMPARE(Dialogs().OpenFile(QStringLiteral("Open"), QString(), QString()), QString());
    }

    void realPickFolder()
    {
        fixture::TempDataFolder folder;
        QVERIFY(QDir(folder.Path()).mkdir(QStringLiteral("Backup")));
        const QString target = folder.File(QStringLiteral("Backup"));
        fixture::RealDialogsScope real;
        fixture::WhenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog)
                fixture::Fail(QStringLiteral("no file dialog"));
            fixture::Find<QLineEdit>(dialog, QStringLiteral("fileNameEdit"))->setText(target);
            static_cast<QDialog *>(dialog)->accept();
        });
        // Both sides go through absolutePath so a trailing slash or a relative form does not
        // change the comparison.
        QCOMPARE(QDir(Dialogs().PickFolder(QStringLiteral("Folder"), folder.Path())).absolutePath(), QDir(target).absolutePath());
    }

    void realPickColor_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void realPickColor()
    {
        QFETCH(bool, accept);
        fixture::RealDialogsScope real;
        QColor initial;
        fixture::WhenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QColorDialog *>(w);
            if (!dialog)
                fixture::Fail(QStringLiteral("no colour dialog"));
            // Captured to show that PickColor opens the dialog at the colour it was given.
            initial = dialog->currentColor();
            dialog->setCurrentColor(QColor(255, 0, 0));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        const std::optional<QColor> got = Dialogs().PickColor(QColor(Qt::white), QStringLiteral("Colour"));
        QCOMPARE(initial, QColor(Qt::white));
        QCOMPARE(got.has_value(), accept);
        if (accept)
            QCOMPARE(got->rgba(), QColor(255, 0, 0).rgba());
    }

    void realPrinterSetup_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }

    void realPrinterSetup()
    {
        QFETCH(bool, accept);
        fixture::TempDataFolder folder;
        QPrinter printer;
        // The printer writes a PDF in the temporary folder, so it is backed by a file rather than
        // a system printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.File(QStringLiteral("out.pdf")));
        fixture::RealDialogsScope real;
        bool sawPrintDialog = false;
        fixture::WhenModal([&](QWidget *w) {
            // Records whether the modal widget was a print dialog, and closes it through QDialog
            // either way so the call returns.
            sawPrintDialog = qobject_cast<QPrintDialog *>(w) != nullptr;
            auto *dialog = qobject_cast<QDialog *>(w);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        QCOMPARE(Dialogs().PrinterSetup(&printer), accept);
        QVERIFY(sawPrintDialog);
    }
};

LARKDEX_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
