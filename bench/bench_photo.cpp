// A 5 MB photo on the "Contacts" page of the real main window: loaded from its file into a
// contact (decoded, shown, stored as PNG through the record's post), a contact holding it shown
// again after a move, and the contact saved.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_photo
#include "WidgetBenchMain.h"

#include "app/LarkdexM.h"
#include "pages/ContactsPage.h"
#include "pages/PictureControl.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

namespace {

// Answers every file pick with one path; nothing else is asked.
class PickOnePhoto final : public DialogService {
public:
    QString path;
    bool Question(const QString &) override { return false; }
    void Warning(const QString &text) override { qWarning("%s", qPrintable(text)); }
    void ErrorBox(const QString &text) override { qWarning("%s", qPrintable(text)); }
    QString OpenFile(const QString &, const QString &, const QString &) override { return path; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString PickFolder(const QString &, const QString &) override { return {}; }
    std::optional<QColor> PickColor(const QColor &, const QString &) override { return std::nullopt; }
    bool PrinterSetup(QPrinter *) override { return false; }
};

// A camera-like picture: 4000 x 3000, smooth areas and fine grain, about 5 MB as a JPEG.
QString MakePhoto(const QString &folder)
{
    const QString path = folder + QStringLiteral("/photo.jpg");
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(0.5, QColor(200, 170, 120));
    g.setColorAt(1, QColor(30, 110, 50));
    p.fillRect(img.rect(), g);
    p.end();
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng.bounded(48)) - 24;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    img.save(path, "JPG", 90);
    return path;
}

struct Setup {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    PickOnePhoto dialogs;
    DialogService *oldDialogs = nullptr;
    std::unique_ptr<TLark1> w;
    Setup()
    {
        dialogs.path = MakePhoto(dir.path());
        QDir::setCurrent(dir.path());
        oldDialogs = SetDialogs(&dialogs);
        w = std::make_unique<TLark1>();
        w->resize(1200, 800);
        w->show();
        w->FormActivate();
        QApplication::processEvents();
        TClientTable &t = w->ClientDataSet1;
        for (const char *name : {"Photo", "Plain"}) {
            t.Append();
            t.FieldByName(QStringLiteral("LastName")).SetAsString(QString::fromLatin1(name));
            t.Post();
        }
        t.SaveToFile();
    }
    ~Setup()
    {
        w.reset();
        SetDialogs(oldDialogs);
        QDir::setCurrent(previous);
    }
    // Until a picture being loaded is encoded and posted.
    void Settle()
    {
        while (!w->Contacts->ImageControl1->LoadedPictureDone() || w->Contacts->ImageControl1->HoldsLoadedPicture())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    void Go(const char *last)
    {
        w->ClientDataSet1.Locate(QStringLiteral("LastName"), QVariant(QString::fromLatin1(last)));
        QApplication::processEvents();
    }
};

Setup *gSetup = nullptr;

// "Open" on the photo: the file decoded, shown, and stored in the contact by its post.
void BM_LoadPhoto(benchmark::State &state)
{
    Setup &s = *gSetup;
    for (auto _ : state) {
        // The previous load is stored first, outside the timing: only "Open" and the repaint count.
        state.PauseTiming();
        s.Settle();
        s.Go("Photo");
        state.ResumeTiming();
        s.w->Contacts->ImageControl1DblClick();
        QApplication::processEvents();   // the page repaints
    }
    state.counters["jpeg_MB"] = double(QFileInfo(s.dialogs.path).size()) / 1e6;
    state.counters["png_MB"] = double(s.w->ClientDataSet1.FieldByName(QStringLiteral("Picture")).AsBytes().size()) / 1e6;
}

// The same, until the contact holds the picture's stored form (encoded on a worker thread).
void BM_LoadPhotoUntilStored(benchmark::State &state)
{
    Setup &s = *gSetup;
    for (auto _ : state) {
        s.Go("Photo");
        s.w->Contacts->ImageControl1DblClick();
        while (s.w->ClientDataSet1.FieldByName(QStringLiteral("Picture")).IsNull() ||
               !s.w->Contacts->ImageControl1->LoadedPictureDone() || s.w->Contacts->ImageControl1->HoldsLoadedPicture())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// The contact with the photo shown again after another contact was.
void BM_ShowStoredPhoto(benchmark::State &state)
{
    Setup &s = *gSetup;
    for (auto _ : state) {
        state.PauseTiming();
        s.Go("Plain");
        state.ResumeTiming();
        s.Go("Photo");
    }
}

// "Save" of the contact holding the photo: its file written.
void BM_SaveWithPhoto(benchmark::State &state)
{
    Setup &s = *gSetup;
    for (auto _ : state) {
        state.PauseTiming();
        s.Go("Photo");
        s.w->ClientDataSet1.Edit();
        s.w->ClientDataSet1.FieldByName(QStringLiteral("City")).SetAsString(QString::number(state.iterations()));
        state.ResumeTiming();
        s.w->Contacts->TSaveBtnClick();
    }
}

}   // namespace

BENCHMARK(BM_LoadPhoto)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadPhotoUntilStored)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShowStoredPhoto)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveWithPhoto)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gSetup = new Setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gSetup;
    return 0;
}
