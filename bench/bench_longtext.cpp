// A contact and a note that each hold a 1 MB text on one line: the main window started over
// their files and shown (the contacts page with the comments field and grid), then the notes
// page shown; also a short-text data folder for comparison.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_longtext
#include "WidgetBenchMain.h"
#include "app/LarkdexM.h"
#include "pages/NotesPage.h"
#include "store/Layouts.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

namespace {

// A data folder with one contact and one note; their memo holds text of that length.
struct Folder {
    QTemporaryDir dir;
    explicit Folder(int length)
    {
        QString text;
        text.reserve(length);
        const QString words = QStringLiteral("word and more words, ");
        while (text.size() < length)
            text += words;
        text.truncate(length);
        TClientTable contacts(layouts::Contacts());
        contacts.SetFileName(dir.filePath(layouts::AddressFile));
        contacts.CreateDataSet();
        contacts.Append();
        contacts.FieldByName(QStringLiteral("LastName")).SetAsString(QStringLiteral("Long"));
        contacts.FieldByName(QStringLiteral("ADBookid")).SetAsString(QStringLiteral("*DEFAULT"));
        contacts.FieldByName(QStringLiteral("Comments")).SetAsString(text);
        contacts.Post();
        contacts.SaveToFile();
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

// Start: the window made, shown, activated and painted on the contacts page; then the notes page.
void StartAndShow(benchmark::State &state, int length)
{
    Folder folder(length);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.dir.path());
    for (auto _ : state) {
        auto w = std::make_unique<TLark1>();
        w->resize(1200, 800);
        w->show();
        w->FormActivate();
        Settle();
        w->TabControl1->setCurrentWidget(w->Notes);
        Settle();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    QDir::setCurrent(previous);
}

void BM_StartWith1MBText(benchmark::State &state) { StartAndShow(state, 1 << 20); }
void BM_StartWithShortText(benchmark::State &state) { StartAndShow(state, 100); }

} // namespace

BENCHMARK(BM_StartWith1MBText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartWithShortText)->Unit(benchmark::kMillisecond)->Iterations(3);

LARKDEX_WIDGET_BENCH_MAIN()
