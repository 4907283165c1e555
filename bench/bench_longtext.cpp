// A contact and a note that each hold a 1 MB text on one line: the main window started over
// their files and shown (the contacts page with the comments field and grid), then the notes
// page shown; also a short-text data folder for comparison. Then a contact alone whose
// comments are one line of 20 MB and of 100 MB without a blank in it (no place to break the
// line at a word), the start timed up to the contacts page shown.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_longtext
#include "WidgetBenchMain.h"
#include "app/LarkdexM.h"
#include "pages/ContactsPage.h"
#include "pages/NotesPage.h"
#include "platform/MemoEdit.h"
#include "store/Layouts.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

namespace {

// A data folder with one contact and (unless contactOnly) one note; their memo holds text of
// that length: words and blanks, or (blankless) one letter repeated.
struct Folder {
    QTemporaryDir dir;
    explicit Folder(int length, bool blankless = false, bool contactOnly = false)
    {
        QString text;
        if (blankless) {
            text = QString(length, QLatin1Char('x'));
        } else {
            text.reserve(length);
            const QString words = QStringLiteral("word and more words, ");
            while (text.size() < length)
                text += words;
            text.truncate(length);
        }
        TClientTable contacts(layouts::Contacts());
        contacts.SetFileName(dir.filePath(layouts::AddressFile));
        contacts.CreateDataSet();
        contacts.Append();
        contacts.FieldByName(QStringLiteral("LastName")).SetAsString(QStringLiteral("Long"));
        contacts.FieldByName(QStringLiteral("ADBookid")).SetAsString(QStringLiteral("*DEFAULT"));
        contacts.FieldByName(QStringLiteral("Comments")).SetAsString(text);
        contacts.Post();
        contacts.SaveToFile();
        if (contactOnly)
            return;
        TClientTable notes(layouts::Notes());
        notes.SetFileName(dir.filePath(layouts::NoteFile));
        notes.CreateDataSet();
        notes.Append();
        notes.FieldByName(QStringLiteral("NoteName")).SetAsString(QStringLiteral("Long"));
        notes.FieldByName(QStringLiteral("Note")).SetAsString(text);
        notes.Post();
        notes.SaveToFile();
    }
};

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Start: the window made, shown, activated and painted on the contacts page; then (with a
// note) the notes page. A contact alone: its comments memo must hold the whole text.
void StartAndShow(benchmark::State &state, int length, bool blanklessContactOnly = false)
{
    Folder folder(length, blanklessContactOnly, blanklessContactOnly);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.dir.path());
    for (auto _ : state) {
        auto w = std::make_unique<TLark1>();
        w->resize(1200, 800);
        w->show();
        w->FormActivate();
        Settle();
        if (!blanklessContactOnly) {
            w->TabControl1->setCurrentWidget(w->Notes);
            Settle();
        }
        state.PauseTiming();
        if (blanklessContactOnly && MemoText(w->Contacts->Memo1).size() != length)
            state.SkipWithError("the memo does not hold the text");
        w.reset();
        state.ResumeTiming();
    }
    QDir::setCurrent(previous);
}

void BM_StartWith1MBText(benchmark::State &state) { StartAndShow(state, 1 << 20); }
void BM_StartWithShortText(benchmark::State &state) { StartAndShow(state, 100); }
void BM_StartWith20MBLine(benchmark::State &state) { StartAndShow(state, 20 << 20, true); }
void BM_StartWith100MBLine(benchmark::State &state) { StartAndShow(state, 100 << 20, true); }

}   // namespace

BENCHMARK(BM_StartWith1MBText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartWithShortText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartWith20MBLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartWith100MBLine)->Unit(benchmark::kMillisecond)->Iterations(3);

LARKDEX_WIDGET_BENCH_MAIN()
