/*
 * Checks the program's state right after start-up: the window runs on the data folder it was
 * started in, its tables are open on files there, and the Contacts page is shown; cleanup stops
 * the window after each case.
 */
#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"
#include "pages/ContactsPage.h"

#include <QFileInfo>
#include <QTabWidget>

// The program as it starts: on the data folder it was started in, with its first page shown.
class TestSmoke : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init() { BeginCase(); }
    void cleanup()
    {
        // This sits in cleanup so the window is stopped even when a check fails and the test
        // returns early.
        mainfixture::Stop(w);
        EndCase();
    }

    void startsOnItsDataFolderShowingContacts()
    {
        w = mainfixture::Start(true);
        // Comparing canonical paths lets the same folder match when it is reached through a
        // symbolic link or a relative path.
        const auto canonical = [](const QString &path) { return QFileInfo(path).canonicalFilePath(); };
        QCOMPARE(canonical(w->ROOTPATH), canonical(folder->Path()));
        // The tables are open on files in that folder.
        const TClientTable *const tables[] = {&w->ClientDataSet1, &w->ClientDataSet2, &w->ClientDataSet3, &w->ClientDataSet10};
        for (const TClientTable *t : tables) {
            QVERIFY(t->Active());
            // Each table file's parent folder must be the data folder itself.
            QCOMPARE(canonical(QFileInfo(t->FileName()).path()), canonical(folder->Path()));
        }
        QCOMPARE(canonical(w->ClientDataSet1.FileName()), canonical(folder->File("Addresses.cds")));
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Larkdex Desk 4.3 for Windows"));
        QCOMPARE(w->TabControl1->currentIndex(), 0);
        QCOMPARE(w->TabControl1->tabText(0), QStringLiteral("Contacts"));
        QCOMPARE(w->TabControl1->currentWidget(), static_cast<QWidget *>(w->Contacts));
        QVERIFY(w->Contacts->isVisible());
        QVERIFY(fixture::Scripted().errors.isEmpty());
    }

private:
    // Kept as a member so cleanup can reach the window the test started.
    std::unique_ptr<TLark1> w;
};

LARKDEX_TEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
