/*
 * Sends checked records to another instance on the LAN. A click commits the focused field, then,
 * by tab, builds a transfer file from the checked IDs: contacts with their books zipped together,
 * schedules, or notes. The file is then handed to the link as a stream. Each stream started stays
 * in pending until StreamSent reports it; StreamSent removes its file and shows the outcome. Scope
 * guards close transfer tables and remove files on every other way out, and the destructor removes
 * the files of sends still under way.
 */
#include "exchange/LanSender.h"

#include "exchange/LanMerge.h"
#include "exchange/LanShare.h"
#include "pages/SharePage.h"
#include "pages/Workspace.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "platform/ZipArchive.h"
#include "store/FileCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// This text is shown in Label34 after a stream reports success.
const QString kDataSent = QStringLiteral("Data Sent to Mobile or Desktop Device on LAN.");

// Closes the transfer tables of a send on every way out.
class TCloseAtEnd {
public:
    TCloseAtEnd(std::initializer_list<TClientTable *> t) : tables(t) {}
    ~TCloseAtEnd()
    {
        // Each table is closed even if an earlier one throws, and the destructor itself never
        // throws.
        for (TClientTable *t : tables) {
            try {
                t->Close();
            } catch (...) {
                // A half-made transfer file is made again by the next send.
            }
        }
    }

private:
    QList<TClientTable *> tables;
};

bool IsNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

}   // namespace

// The files of a send hold the records sent: they go on every way out, but for the one
// handed to a send under way (it goes when that send ends).
using filecheck::TRemoveAtEnd;

TLanSender::TLanSender(TLanShare &share) : QObject(&share), lan(share), ws(share.ws)
{
    connect(lan.Share.SendBtn, &QPushButton::clicked, this, [this] { Guarded([&] { SendBtnClick(); }); });
    connect(lan.TetheringAppProfile1, &TLanProfile::StreamSent, this,
            [this](int stream, bool ok, const QString &error) { StreamSent(stream, ok, error); });
}

TLanSender::~TLanSender()
{
    // These are the files of sends not yet reported by StreamSent.
    for (const Pending &p : std::as_const(pending))
        QFile::remove(p.file);
}

void TLanSender::SendBtnClick()
{
    // What is being typed reaches its record first.
    FieldBinding::CommitFocused(ws.MainWidget());
    // Tab 0 sends contacts, tab 1 schedules, and any other tab notes.
    switch (lan.Share.TabControl3->currentIndex()) {
    case 0:
        SendAddressesToLAN();
        break;
    case 1:
        SendSchedulesToLAN();
        break;
    default:
        SendNotesToLAN();
        break;
    }
    lan.Share.CHKALL->setChecked(false);
}

void TLanSender::OpenNewTransfer(TClientTable &t, const QString &file, const QString &index)
{
    t.Close();
    const QString path = ws.TablePath(file);
    // A file that exists and cannot be removed throws, rather than the new transfer being built on
    // it.
    if (QFile::exists(path) && !QFile::remove(path))
        throw TableError(QStringLiteral("The transfer file \"%1\" cannot be replaced.").arg(path));
    t.SetFileName(path);
    t.SetIndexFieldNames(index);
    t.CreateDataSet();
}

void TLanSender::OpenTranAddrFile() { OpenNewTransfer(ws.ClientDataSet7, layouts::TranAddrFile, QStringLiteral("LastName")); }
void TLanSender::OpenTranBookFile() { OpenNewTransfer(ws.ClientDataSet0Trn, layouts::TranBookFile, QString()); }
void TLanSender::OpenTranSchdFile() { OpenNewTransfer(ws.ClientDataSet8, layouts::TranSchdFile, QStringLiteral("Date")); }
void TLanSender::OpenTranNoteFile() { OpenNewTransfer(ws.ClientDataSet9, layouts::TranNoteFile, QStringLiteral("NoteName")); }

template <typename After>
void TLanSender::CopyRecords(TClientTable &live, TClientTable &transfer, const QList<int> &ids, After after)
{
    // An inactive live table copies nothing; the empty transfer is still saved and sent.
    if (!live.Active())
        return;
    lanmerge::EndPendingEdit(live);
    // Records are found by their ID (the entry's Tag), never by texts read back.
    QHash<int, int> rowOfId;
    const int rows = live.RecordCount();
    rowOfId.reserve(rows);
    // A duplicate ID keeps its last row, since insert replaces the earlier one.
    for (int row = 0; row < rows; ++row)
        rowOfId.insert(live.RowValue(row, layouts::IdField).toInt(), row);
    int last = -1;
    // Records go in the order of ids. after runs once for each record copied, after its post.
    for (int id : ids) {
        const int row = rowOfId.value(id, -1);
        if (row < 0)
            continue;   // a record gone since the list was made is skipped
        transfer.Append();
        for (int i = layouts::IdField + 1; i < live.FieldCount(); ++i) {
            const QVariant v = live.RowValue(row, i);
            if (!IsNull(v))
                transfer.Fields(i).SetValue(v);
        }
        transfer.Post();
        after(row);
        last = row;
    }
    // The live cursor ends on the last record copied; record numbers count from 1.
    if (last >= 0)
        live.SetRecNo(last + 1);
}

void TLanSender::SendAddressesToLAN()
{
    lan.SetProgress(QStringLiteral("Sending Address Data to PC on LAN or Mobile Device"));
    TRemoveAtEnd sent;
    const QString archive = ws.TablePath(QStringLiteral("TranAddr.zip"));
    // The archive is added before the build, so a failed build removes a partial archive. It is
    // kept only when a send starts, because StreamSent removes it then.
    sent.Add(archive);
    BuildAddressTransfer(archive);
    if (SendFileToLANUser(QStringLiteral("Addr"), archive, QStringLiteral("Address Data Sent to PC on LAN or Mobile Device"),
                          QStringLiteral("Address Data")))
        sent.Keep(archive);
}

void TLanSender::BuildAddressTransfer(const QString &archive)
{
    TRemoveAtEnd packed;   // the tables packed into the archive; goes after they are closed
    for (const QString &f : {ws.TablePath(layouts::TranAddrFile), ws.TablePath(layouts::TranBookFile)})
        packed.Add(f);
    // Declared after packed, so these tables are closed before their files are removed.
    TCloseAtEnd closing{&ws.ClientDataSet7, &ws.ClientDataSet0Trn};
    OpenTranAddrFile();
    OpenTranBookFile();
    TClientTable &live = ws.ClientDataSet1;
    CopyRecords(live, ws.ClientDataSet7, lan.Share.CheckedContactIds(), [&](int row) {
        // The contact's ADBookid value is used as the book's name; a null value means no book.
        const QVariant book = live.RowValue(row, layouts::ContactField::ADBookid);
        CopyBookToTransfer(IsNull(book) ? QString() : book.toString());
    });
    // The contact list is unchecked once its records are copied.
    lan.Share.SetAllChecked(lan.Share.TreeView1, false);
    ws.ClientDataSet7.SaveToFile();
    ws.ClientDataSet0Trn.SaveToFile();
    // The tables are closed before zipping, so the archive takes the saved files.
    ws.ClientDataSet7.Close();
    ws.ClientDataSet0Trn.Close();
    ZipAddressTransfer(archive);
}

void TLanSender::CopyBookToTransfer(const QString &bookName)
{
    TClientTable &books = ws.ClientDataSet0;
    if (!books.Active())
        ws.OpenAddrBookFile();
    // Locate leaves the book table on the matching record, whose fields are copied below. An empty
    // or unknown name copies no book.
    if (bookName.isEmpty() || !books.Locate(QStringLiteral("AddrBookName"), bookName))
        return;
    TClientTable &t = ws.ClientDataSet0Trn;
    if (t.Locate(QStringLiteral("AddrBookName"), bookName))
        return;   // each book travels once
    t.Append();
    for (int i = layouts::IdField + 1; i < books.FieldCount(); ++i)
        if (!books.Fields(i).IsNull())
            t.Fields(i).SetValue(books.Fields(i).Value());
    t.Post();
}

void TLanSender::ZipAddressTransfer(const QString &archive)
{
    if (QFile::exists(archive) && !QFile::remove(archive))
        throw ZipError(QStringLiteral("The archive \"%1\" cannot be replaced.").arg(archive));
    ZipWriter zip(archive);
    // Members are named by their bare file names, the only two names the receiving check accepts.
    zip.AddFile(ws.TablePath(layouts::TranAddrFile), layouts::TranAddrFile);
    zip.AddFile(ws.TablePath(layouts::TranBookFile), layouts::TranBookFile);
    zip.Close();
}

QString TLanSender::BuildTableTransfer(TClientTable &live, TClientTable &transfer, void (TLanSender::*open)(),
                                       const QList<int> &ids, QAbstractItemView *list)
{
    TRemoveAtEnd unfinished;   // a file half made goes, after the table is closed
    // Declared after unfinished, so the table is closed before a half-made file is removed.
    TCloseAtEnd closing{&transfer};
    (this->*open)();
    const QString file = transfer.FileName();
    unfinished.Add(file);
    CopyRecords(live, transfer, ids, [](int) {});
    lan.Share.SetAllChecked(list, false);
    transfer.SaveToFile();
    transfer.Close();
    // The file is kept once it is saved and closed; from here the caller's SendTable owns it.
    unfinished.Keep(file);
    return file;
}

QString TLanSender::BuildNoteTransfer()
{
    return BuildTableTransfer(ws.ClientDataSet3, ws.ClientDataSet9, &TLanSender::OpenTranNoteFile, lan.Share.CheckedNoteIds(),
                              lan.Share.TreeView3);
}

void TLanSender::SendTable(const QString &file, const QString &description, const QString &sentText, const QString &what)
{
    TRemoveAtEnd sent;
    sent.Add(file);
    // The file goes on return unless a stream was started, in which case StreamSent removes it.
    if (SendFileToLANUser(description, file, sentText, what))
        sent.Keep(file);
}

void TLanSender::SendSchedulesToLAN()
{
    lan.SetProgress(QStringLiteral("Sending Schedule Data to PC on LAN or Mobile Device"));
    SendTable(BuildTableTransfer(ws.ClientDataSet2, ws.ClientDataSet8, &TLanSender::OpenTranSchdFile,
                                 lan.Share.CheckedScheduleIds(), lan.Share.TreeView2),
              QStringLiteral("Schd"), QStringLiteral("Schedule Info Sent to Mobile Device"), QStringLiteral("Schedule Info"));
}

void TLanSender::SendNotesToLAN()
{
    lan.SetProgress(QStringLiteral("Sending Note Data to Mobile Device"));
    // An empty sent text leaves the progress line as it is when the stream succeeds.
    SendTable(BuildNoteTransfer(), QStringLiteral("Note"), QString(), QStringLiteral("Note Data"));
}

void TLanSender::Failed(const QString &what, const QString &why)
{
    lan.SetProgressAndResult(QStringLiteral("%1 was not Sent: %2.").arg(what, why));
}

bool TLanSender::SendFileToLANUser(const QString &description, const QString &fileName, const QString &sentText,
                                   const QString &what)
{
    QComboBox *users = lan.Share.CMBUSERS;
    // Each failure reports through Failed and returns false, so the caller's guard removes the
    // file.
    if (users->count() == 0) {
        Failed(what, QStringLiteral("no other user is listed; press Connect to find one"));
        return false;
    }
    if (users->currentIndex() < 0)
        users->setCurrentIndex(0);   // selecting connects
    const TLanRemoteProfile *user = lan.SelectedUser();
    if (!user) {
        Failed(what, QStringLiteral("no user is chosen"));
        return false;
    }
    // One attempt per send, never a loop.
    if (!ws.Connected)
        ws.Connected = lan.TetheringAppProfile1->Connect(*user);
    // ws.Connected persists across sends, so a user already reached is not connected again.
    if (!ws.Connected) {
        Failed(what, QStringLiteral("%1 cannot be reached (%2)").arg(user->ProfileText, lan.TetheringAppProfile1->LastError()));
        return false;
    }
    // Ownership of the opened file passes to SendStream; a return of 0 means no stream started.
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        Failed(what, QStringLiteral("\"%1\" cannot be read: %2").arg(fileName, file->errorString()));
        return false;
    }
    const int stream = lan.TetheringAppProfile1->SendStream(*user, description, std::move(file));
    if (!stream) {
        Failed(what, lan.TetheringAppProfile1->LastError());
        return false;
    }
    // The file name is kept so StreamSent can remove the file whichever way the stream ends.
    pending.insert(stream, Pending{sentText, what, fileName});
    return true;
}

void TLanSender::StreamSent(int stream, bool ok, const QString &error)
{
    const auto it = pending.constFind(stream);
    if (it == pending.constEnd())
        return;
    // The entry is copied before erase, which invalidates the iterator.
    const Pending p = *it;
    pending.erase(it);
    // The file goes on success and failure alike; unknown stream numbers are ignored above.
    QFile::remove(p.file);
    if (!ok) {
        Failed(p.what, error);
        return;
    }
    if (!p.sentText.isEmpty())
        lan.SetProgress(p.sentText);
    if (lan.Label34)
        lan.Label34->setText(kDataSent);
}
