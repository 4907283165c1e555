// LAN sharing in one process over loopback: building a contacts transfer (10,000 contacts
// with a 20 KB photo each), the stream itself against a bare TLS-PSK socket copy of the
// same bytes, and the merges: 10,000 contacts into 100,000 and 10,000 notes into 10,000.

#include "app/LarkdexM.h"
#include "exchange/LanReceiver.h"
#include "exchange/LanSender.h"
#include "exchange/LanShare.h"
#include "pages/SharePage.h"
#include "platform/Dialogs.h"
#include "platform/InstallSettings.h"
#include "platform/LanCrypto.h"
#include "platform/LanLink.h"
#include "platform/ZipArchive.h"
#include "store/Layouts.h"
#include "BenchSummary.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QTimer>

#include <cstdio>
#include <algorithm>
#include <map>
#include <vector>
#include <memory>

namespace {

using C = layouts::ContactField;
using N = layouts::NoteField;

constexpr int kSent = 10000;         // contacts and notes sent
constexpr int kLive = 100000;        // contacts already at the receiver
constexpr int kLiveNotes = 10000;    // notes already at the receiver
// kShared is 5,000. Sent contacts 0..4,999 reuse live keys 0..4,999. The rest use kLive + i, which
// gives keys 105,000..109,999, outside the live range. Sent notes work the same way: 0..4,999
// match, and 15,000..19,999 do not.
constexpr int kShared = kSent / 2;   // of the sent records, this many match a live one

// The directory can be set through the environment. It survives between runs, which is what lets
// fixtures be made only once.
QString BenchDir()
{
    const QString d = qEnvironmentVariableIsSet("LARKDEX_BENCH_DIR") ? qEnvironmentVariable("LARKDEX_BENCH_DIR")
                                                                     : QDir::tempPath() + QStringLiteral("/larkdex-bench-lan");
    QDir().mkpath(d);
    return d;
}

// The side is "sender" or "receiver", so each side's files sit in their own subfolder.
QString Pristine(const QString &side, const QString &file) { return BenchDir() + "/" + side + "/" + file; }

// Contact i: the first kShared sent contacts have the keys of live contacts 0..kShared-1.
void ContactRow(TClientTable &t, int key, bool photo)
{
    // Every field is derived from the key, so equal keys give equal rows apart from the photo.
    // Names repeat every 9,973 keys, for example 0 and 9,973 both give Last0. Cities repeat every
    // 113 keys.
    t.Fields(C::LastName).SetAsString(QStringLiteral("Last%1").arg(key % 9973));
    t.Fields(C::FirstName).SetAsString(QStringLiteral("First%1").arg(key));
    t.Fields(C::Address).SetAsString(QStringLiteral("%1 Main Street").arg(key));
    t.Fields(C::City).SetAsString(QStringLiteral("City%1").arg(key % 113));
    t.Fields(C::Phone1).SetAsString(QStringLiteral("555-%1").arg(1000000 + key));
    t.Fields(C::Email1).SetAsString(QStringLiteral("person%1@example.org").arg(key));
    t.Fields(C::Comments).SetAsString(QStringLiteral("Comments about contact %1.").arg(key));
    if (photo) {
        // Like a JPEG: no deflate gain.
        QByteArray pic(20 * 1024, Qt::Uninitialized);
        // Seeded with key + 1, so a key gets the same bytes on every run. fillRange writes 5,120
        // 32-bit words, covering all 20,480 bytes.
        QRandomGenerator gen(quint32(key) + 1);
        gen.fillRange(reinterpret_cast<quint32 *>(pic.data()), pic.size() / 4);
        t.Fields(C::Picture).SetAsBytes(pic);
    }
    t.Fields(C::LastUpdated).SetAsString(QStringLiteral("1/2/2024 10:11:12 AM"));
    t.Fields(C::ADBookid).SetAsString(QStringLiteral("*DEFAULT"));
    t.Fields(C::ADType).SetAsString(QStringLiteral("Type%1").arg(key % 40));
}

void NoteRow(TClientTable &t, int key)
{
    t.Fields(N::NoteName).SetAsString(QStringLiteral("Note %1").arg(key));
    t.Fields(N::NoteDescription).SetAsString(QStringLiteral("Description of note %1").arg(key));
    // arg replaces every %1 in the 20 copies, so the key appears 20 times in the text.
    t.Fields(N::Note).SetAsString(QStringLiteral("Text of note %1. ").repeated(20).arg(key));
    t.Fields(N::URL1).SetAsString(QStringLiteral("www.example.org/%1").arg(key));
    t.Fields(N::LastUpdated).SetAsString(QStringLiteral("1/2/2024 10:11:12 AM"));
}

// An existing file is left alone. A new table is written under a .part name and renamed only when
// complete, so an interrupted run leaves nothing under the final name and is redone next time.
template <typename Fill> void WriteTable(const QString &path, const FieldDefList &layout, int rows, Fill fill)
{
    if (QFile::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    TClientTable t(layout);
    t.SetFileName(path + ".part");
    // Clears a .part file left by an interrupted run before creating the table.
    QFile::remove(t.FileName());
    t.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        t.Append();
        fill(t, i);
        t.Post();
    }
    t.SaveToFile();
    t.Close();
    QFile::rename(path + ".part", path);
}

// Makes four tables. Only the sender's contacts carry photos. The receiver's 100,000 contacts and
// 10,000 notes are the live data the merges go into.
void MakeFixtures()
{
    std::fprintf(stderr, "Fixture files in %s (made once)\n", qPrintable(BenchDir()));
    WriteTable(Pristine("sender", layouts::AddressFile), layouts::Contacts(), kSent,
               [](TClientTable &t, int i) { ContactRow(t, i < kShared ? i : kLive + i, true); });
    WriteTable(Pristine("sender", layouts::NoteFile), layouts::Notes(), kSent,
               [](TClientTable &t, int i) { NoteRow(t, i < kShared ? i : kLiveNotes + i); });
    WriteTable(Pristine("receiver", layouts::AddressFile), layouts::Contacts(), kLive,
               [](TClientTable &t, int i) { ContactRow(t, i, false); });
    WriteTable(Pristine("receiver", layouts::NoteFile), layouts::Notes(), kLiveNotes,
               [](TClientTable &t, int i) { NoteRow(t, i); });
}

// Answers every question yes and returns nothing from file, folder and colour pickers. Errors are
// printed to stderr instead of being shown, so no benchmark waits on a dialog.
class YesDialogs : public DialogService {
public:
    bool Question(const QString &) override { return true; }
    void Warning(const QString &) override {}
    void ErrorBox(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    QString OpenFile(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString PickFolder(const QString &, const QString &) override { return {}; }
    std::optional<QColor> PickColor(const QColor &, const QString &) override { return std::nullopt; }
    bool PrinterSetup(QPrinter *) override { return false; }
};

// A main window in a fresh copy of one side's fixture files.
struct Side {
    explicit Side(const QString &name)
    {
        // The temporary directory is new, so QFile::copy, which does not overwrite, always
        // succeeds in placing the files.
        for (const QString &f : {layouts::AddressFile, layouts::NoteFile})
            QFile::copy(Pristine(name, f), dir.filePath(f));
        const QString previous = QDir::currentPath();
        // The current directory points at the copies only while the window is constructed, then it
        // is restored.
        QDir::setCurrent(dir.path());
        w = std::make_unique<TLark1>();
        QDir::setCurrent(previous);
        w->show();
        QApplication::processEvents();
        // FormActivate is called only when the flag is still set after the window was shown and
        // events ran.
        if (w->FIRST_TIME_FLG)
            w->FormActivate();
    }
    ~Side()
    {
        if (w)
            w->close();
        w.reset();
    }
    // Declared before w, so w is destroyed first and the directory is removed only after the
    // window is gone.
    QTemporaryDir dir;
    std::unique_ptr<TLark1> w;
};

// Overwritten on each run and printed in main's summary after all benchmarks.
std::map<std::string, double> g_seconds;              // last run of each benchmark
// Every run is kept so main can print medians.
std::map<std::string, std::vector<double>> g_rates;   // bytes per second of every run

// The transfers the sender builds, kept for the benchmarks that follow.
QString g_archive;   // contacts: TranAddr.zip
// Both paths are set in main before any benchmark runs.
QString g_notes;     // notes: TranNote.cds

// Builds both transfers at the sender; returns the seconds the contacts took.
double BuildTransfers()
{
    Side a("sender");
    a.w->Share->SetAllChecked(a.w->Share->TreeView1, true);
    QElapsedTimer t;
    t.start();
    // Built as a send builds them; nothing leaves.
    a.w->Lan->Sender->BuildAddressTransfer(a.dir.filePath("TranAddr.zip"));
    const double s = t.nsecsElapsed() / 1e9;
    // QFile::copy does not overwrite, so the old copy is removed first.
    QFile::remove(g_archive);
    QFile::copy(a.dir.filePath("TranAddr.zip"), g_archive);
    a.w->Share->SetAllChecked(a.w->Share->TreeView3, true);
    const QString notes = a.w->Lan->Sender->BuildNoteTransfer();
    QFile::remove(g_notes);
    QFile::copy(notes, g_notes);
    return s;
}

// Manual time from BuildTransfers leaves window setup out. Each run also replaces the archive the
// later benchmarks read.
void BM_SendContacts(benchmark::State &state)
{
    for (auto _ : state) {
        const double s = BuildTransfers();
        g_seconds["send contacts: build transfer and archive"] = s;
        state.SetIterationTime(s);
    }
}

// ---- the stream against a bare TLS-PSK copy ---------------------------------------------

const QString kPassword = QStringLiteral("benchmark share password");

struct Node {
    // The profile is constructed with the manager, and manager is declared first, so it exists by
    // then.
    Node() : profile(manager)
    {
        manager.Text = QStringLiteral("Larkdex1");
        manager.Options.DiscoveryPort = 0;
        manager.Options.DiscoveryTargets = {{QHostAddress::LocalHost, 9}};
        // 4 << 30 is 4,294,967,296 bytes.
        manager.Options.MaxStreamBytes = qint64(4) << 30;
        // Both nodes answer with the same password, which the link needs to pair them.
        manager.OnRequestManagerPassword = [](QString &p) { p = kPassword; };
        profile.Text = QStringLiteral("Larkdex2:bench 1");
        profile.SetEnabled(true);
        manager.SetEnabled(true);
    }
    TLanManager manager;
    TLanProfile profile;
};

// Polls events in 5 ms slices until done or 120 s pass. A timeout returns without error, and the
// wait is then part of the caller's timing.
template <typename Pred> void Spin(Pred done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_TransferStream(benchmark::State &state)
{
    Node a, b;
    // Both nodes must be listening before a can pair with b's bound stream port.
    Spin([&] { return a.manager.Listening() && b.manager.Listening(); });
    TLanRemoteManager to;
    to.Address = QHostAddress::LocalHost;
    to.Port = b.manager.BoundStreamPort();
    a.manager.PairManager(to);
    // Iterations need a remote profile to send to, so this waits until a sees exactly one.
    Spin([&] { return a.manager.RemoteProfiles().size() == 1; });
    bool got = false;
    qint64 size = 0;
    // Connected once for all iterations; got is reset at the start of each one. The size is what
    // the receiver reports.
    QObject::connect(&b.profile, &TLanProfile::ResourceReceived, [&](const TLanResource &r) {
        got = true;
        size = r.Size;
    });
    for (auto _ : state) {
        auto file = std::make_unique<QFile>(g_archive);
        file->open(QIODevice::ReadOnly);
        got = false;
        QElapsedTimer t;
        t.start();
        // Ownership of the open file passes to the stream, so a new QFile is made each iteration.
        a.profile.SendStream(a.manager.RemoteProfiles()[0], QStringLiteral("Addr"), std::move(file));
        Spin([&] { return got; });
        const double s = t.nsecsElapsed() / 1e9;
        g_seconds["transfer: archive stream, checked at the receiver"] = s;
        g_rates["transfer"].push_back(size / s);
        state.SetIterationTime(s);
    }
    // Bytes are counted from the archive's file size, the same figure the bare copy uses.
    state.SetBytesProcessed(state.iterations() * QFileInfo(g_archive).size());
}

// Baseline with a key derived from the same password, TLS 1.2 limited to one PSK cipher, and no
// certificate check, both ends in this process.
void BM_BareTlsCopy(benchmark::State &state)
{
    const QByteArray key = lancrypto::DeriveShareKey(kPassword);
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setProtocol(QSsl::TlsV1_2);
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    c.setCiphers({QSslCipher(QStringLiteral("ECDHE-PSK-CHACHA20-POLY1305"))});
    QSslServer server;
    server.setSslConfiguration(c);
    QObject::connect(&server, &QSslServer::preSharedKeyAuthenticationRequired,
                     [&](QSslSocket *, QSslPreSharedKeyAuthenticator *a) { a->setPreSharedKey(key); });
    qint64 received = 0;
    QSslSocket *in = nullptr;
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&] {
        in = static_cast<QSslSocket *>(server.nextPendingConnection());
        QObject::connect(in, &QSslSocket::readyRead, [&] { received += in->readAll().size(); });
    });
    server.listen(QHostAddress::LocalHost, 0);
    QSslSocket out;
    out.setSslConfiguration(c);
    QObject::connect(&out, &QSslSocket::preSharedKeyAuthenticationRequired, [&](QSslPreSharedKeyAuthenticator *a) {
        a->setIdentity("bench");
        a->setPreSharedKey(key);
    });
    out.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort(), QStringLiteral("bench"));
    // Timing starts only once the handshake is done and the server side has accepted.
    Spin([&] { return out.isEncrypted() && in; });
    const qint64 total = QFileInfo(g_archive).size();
    for (auto _ : state) {
        QFile file(g_archive);
        file.open(QIODevice::ReadOnly);
        received = 0;
        QByteArray chunk(256 * 1024, Qt::Uninitialized);
        auto pump = [&] {
            // Reads 256 KiB chunks while less than 1 MiB of plain and encrypted data is queued.
            // For example, four queued chunks reach the limit and stop the pump. Each
            // encryptedBytesWritten then runs it again, so reading keeps pace with the socket.
            while (!file.atEnd() && out.bytesToWrite() + out.encryptedBytesToWrite() < (1 << 20)) {
                const qint64 n = file.read(chunk.data(), chunk.size());
                if (n <= 0)
                    break;
                out.write(chunk.constData(), n);
            }
        };
        // Connected per iteration and disconnected afterwards, so a pump bound to an earlier
        // iteration's file never runs again.
        QMetaObject::Connection conn = QObject::connect(&out, &QSslSocket::encryptedBytesWritten, pump);
        QElapsedTimer t;
        t.start();
        pump();
        Spin([&] { return received >= total; });
        const double s = t.nsecsElapsed() / 1e9;
        QObject::disconnect(conn);
        g_seconds["bare TLS-PSK copy of the same bytes"] = s;
        g_rates["bare"].push_back(total / s);
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(state.iterations() * total);
}

// ---- merges ----------------------------------------------------------------------------------

void BM_MergeContacts(benchmark::State &state)
{
    // Extracted once, with a 4 GiB limit per entry. Every iteration opens the same unpacked files.
    QTemporaryDir unpacked;
    {
        // The block closes the zip reader before the timed loop.
        ZipReader zip(g_archive);
        zip.Extract(layouts::TranAddrFile, unpacked.filePath(layouts::TranAddrFile), qint64(4) << 30);
        zip.Extract(layouts::TranBookFile, unpacked.filePath(layouts::TranBookFile), qint64(4) << 30);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy of the receiver's files per iteration, made untimed, so each merge starts
        // from the same 100,000 contacts.
        Side b("receiver");
        TLark1 &w = *b.w;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // As the receipt runs it: the transfer tables opened defensively, then the merges
        // with their saves and reopen, then the lists.
        w.ClientDataSet7.SetIndexFieldNames(QStringLiteral("LastName"));
        w.ClientDataSet7.OpenExternal(unpacked.filePath(layouts::TranAddrFile));
        w.ClientDataSet0Trn.OpenExternal(unpacked.filePath(layouts::TranBookFile));
        w.Lan->Receiver->UnzipAddressTransfer();
        w.Lan->Receiver->ImportTranAddresses();
        w.Lan->Receiver->ImportTranBooks();
        w.Share->LoadAddressLists();
        const double s = t.nsecsElapsed() / 1e9;
        g_seconds["merge 10,000 contacts into 100,000"] = s;
        state.SetIterationTime(s);
        state.PauseTiming();
        // Expects 100,000 + 10,000 − 5,000 = 105,000, since 5,000 sent contacts share keys with
        // live ones.
        if (w.ClientDataSet1.RecordCount() != kLive + kSent - kShared)
            state.SkipWithError("the merge did not give the expected count");
        state.ResumeTiming();
    }
}

void BM_ReceiveContacts(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Side b("receiver");
        // Filled in the same way as a received resource: the hint, the sender's profile text and
        // an open file holding the archive.
        TLanResource r;
        r.Hint = QStringLiteral("Addr");
        r.From.ProfileText = QStringLiteral("Larkdex2:bench 1");
        auto held = std::make_shared<QTemporaryFile>();
        held->open();
        QFile src(g_archive);
        src.open(QIODevice::ReadOnly);
        // Copied in 1 MiB reads. The shared pointer keeps the temporary file alive for as long as
        // the resource holds it.
        while (!src.atEnd())
            held->write(src.read(1 << 20));
        held->flush();
        held->seek(0);
        r.Value = held;
        r.Size = held->size();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // As the link runs it: the checks before the acknowledgement, then the handler.
        const QString refused = b.w->Lan->TetheringAppProfile1->OnCheckResource(r);
        const double checked = t.nsecsElapsed() / 1e9;
        if (!refused.isEmpty())
            state.SkipWithError(qPrintable(refused));
        // Rewound so the handler starts at the first byte, whatever the checks read.
        held->seek(0);
        b.w->Lan->Receiver->TetheringAppProfile1ResourceReceived(r);
        // Measured from the same start, so it includes the checks. The checks alone are in
        // checked.
        const double s = t.nsecsElapsed() / 1e9;
        g_seconds["receipt of the archive: checks before the answer"] = checked;
        g_seconds["receipt of the archive: checks, answer, copy, merges, lists"] = s;
        state.SetIterationTime(s);
    }
}

void BM_MergeNotes(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Side b("receiver");
        TLark1 &w = *b.w;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        w.ClientDataSet9.SetIndexFieldNames(QStringLiteral("NoteName"));
        // The sender's notes transfer is opened sorted by NoteName before the merge and the tree
        // reload.
        w.ClientDataSet9.OpenExternal(g_notes);
        w.Lan->Receiver->ImportTranNotes();
        w.Share->LoadNoteTree();
        const double s = t.nsecsElapsed() / 1e9;
        g_seconds["merge 10,000 notes into 10,000"] = s;
        state.SetIterationTime(s);
    }
}

// Benchmarks run in this order. Manual time means only SetIterationTime counts, and iteration
// counts are fixed because each iteration builds whole windows.
BENCHMARK(BM_SendContacts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_TransferStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_BareTlsCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_MergeContacts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ReceiveContacts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_MergeNotes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}   // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings of its own: the windows keep LAN sharing off, nothing is asked.
    QTemporaryDir settings;
    installsettings::SetFilePath(settings.filePath(QStringLiteral("larkdex.conf")));
    YesDialogs yes;
    // Set before fixtures and windows are made, and cleared before yes goes out of scope.
    SetDialogs(&yes);
    MakeFixtures();
    g_archive = BenchDir() + QStringLiteral("/TranAddr.zip");
    g_notes = BenchDir() + QStringLiteral("/TranNote.cds");
    // The transfers are built only when missing, so benchmarks run without BM_SendContacts still
    // find an archive and notes file.
    if (!QFile::exists(g_archive) || !QFile::exists(g_notes))
        BuildTransfers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nSummary\n");
    for (const auto &[name, s] : g_seconds)
        std::printf("  %-55s %8.3f s\n", name.c_str(), s);
    // Printed only when both streams ran. For example, medians of 200 MB/s and 400 MB/s give 0.50.
    if (g_rates.count("transfer") && g_rates.count("bare")) {
        const double transfer = Median(g_rates["transfer"]), bare = Median(g_rates["bare"]);
        std::printf("  medians of %zu runs: transfer %.0f MB/s, bare TLS-PSK copy %.0f MB/s: %.2f of it (target at least 0.50)\n",
                    g_rates["transfer"].size(), transfer / 1e6, bare / 1e6, transfer / bare);
    }
    if (g_seconds.count("merge 10,000 contacts into 100,000"))
        std::printf("  merge of 10,000 contacts into 100,000: %.3f s (target under 2 s)\n",
                    g_seconds["merge 10,000 contacts into 100,000"]);
    SetDialogs(nullptr);
    return 0;
}
