/*
 * Receives shared data and merges it into the live tables. CheckBeforeAnswer runs before the link
 * acknowledges a stream: it checks the stream on copies and leaves an address archive's members
 * with the resource. The received handler then reuses or rechecks those members, asks the user,
 * copies the stream into the data folder and runs the imports of its kind. Each import merges by
 * its own key, saves the live table and reopens it. The members extracted, skipped and typeNames
 * hold one receipt's state and are reset as it starts. Scope guards undo the cursor, rules, open
 * tables and files on every way out.
 */
#include "exchange/LanReceiver.h"

#include "exchange/LanMerge.h"
#include "exchange/LanShare.h"
#include "pages/ContactsPage.h"
#include "pages/NotesPage.h"
#include "pages/SchedulePage.h"
#include "pages/SharePage.h"
#include "pages/Workspace.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "store/FileCheck.h"
#include "platform/LanLink.h"
#include "platform/ZipArchive.h"
#include "store/DateText.h"
#include "store/TableFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// These are the stream descriptions accepted, the same texts the sender passes with each kind.
const QString kAddr = QStringLiteral("Addr");
const QString kSchd = QStringLiteral("Schd");
const QString kNote = QStringLiteral("Note");

bool IsNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

QString TextAt(const TClientTable &t, int row, int field)
{
    const QVariant v = t.RowValue(row, field);
    return IsNull(v) ? QString() : v.toString();
}

// The hourglass for the life of the object.
class TWaitCursor {
public:
    // The cursor is restored in the destructor, so an import that throws still leaves the normal
    // cursor.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Record rules idle for the life of the object.
class TRulesIdle {
public:
    // The three record handlers are moved out and set to null, then moved back by the destructor.
    // Copying is deleted so they are restored exactly once.
    explicit TRulesIdle(TClientTable &table)
        : t(table), onNew(std::move(table.OnNewRecord)), before(std::move(table.BeforePost)), after(std::move(table.AfterPost))
    {
        t.OnNewRecord = nullptr;
        t.BeforePost = nullptr;
        t.AfterPost = nullptr;
    }
    ~TRulesIdle()
    {
        t.OnNewRecord = std::move(onNew);
        t.BeforePost = std::move(before);
        t.AfterPost = std::move(after);
    }
    TRulesIdle(const TRulesIdle &) = delete;
    TRulesIdle &operator=(const TRulesIdle &) = delete;

private:
    TClientTable &t;
    std::function<void(TClientTable &)> onNew, before, after;
};

// Closes the transfer tables of a receipt on every way out.
class TCloseTransfers {
public:
    explicit TCloseTransfers(TWorkspace &w) : ws(w) {}
    ~TCloseTransfers()
    {
        // All four transfer tables are closed whichever kind arrived. A throwing Close is
        // swallowed, so the remaining tables still close and the destructor itself never throws.
        for (TClientTable *t : {&ws.ClientDataSet7, &ws.ClientDataSet0Trn, &ws.ClientDataSet8, &ws.ClientDataSet9}) {
            try {
                t->Close();
            } catch (...) {
                // Opened read-only: nothing to write.
            }
        }
    }

private:
    TWorkspace &ws;
};

// Closes a saved live table and opens it again with its open routine, so that its page
// comes back as the open routine leaves it. The rows just written stay in memory
// meanwhile (another cursor holds them): the reopen does not read the file again.
template <typename Open> void ReopenAfterMerge(TClientTable &live, Open open)
{
    // The holder shares the live table's field definitions and file. It is opened before live
    // closes and closed only after open returns.
    TClientTable holder(live.FieldDefs);
    holder.SetFileName(live.FileName());
    holder.Open();
    live.Close();
    open();
    holder.Close();
}

}   // namespace

// Only the three known descriptions are accepted. The check answers before acknowledgement, and
// received resources are handled inside Guarded.
TLanReceiver::TLanReceiver(TLanShare &share) : QObject(&share), lan(share), ws(share.ws)
{
    lan.TetheringAppProfile1->AcceptedDescriptions = {kAddr, kSchd, kNote};
    lan.TetheringAppProfile1->OnCheckResource = [this](TLanResource &r) { return CheckBeforeAnswer(r); };
    connect(lan.TetheringAppProfile1, &TLanProfile::ResourceReceived, this,
            [this](const TLanResource &r) { Guarded([&] { TetheringAppProfile1ResourceReceived(r); }); });
}

void TLanReceiver::Show(const QString &text)
{
    lan.SetProgressAndResult(text);
    // repaint paints at once rather than at a later event-loop pass, so the line is visible while
    // the imports run.
    lan.Share.Label29->repaint();
    if (lan.Label34)
        lan.Label34->repaint();
}

QString TLanReceiver::Skipped() const
{
    // The text is empty when nothing was skipped, so a message it is appended to stays unchanged.
    // A count of 1 gives " 1 received record could not be added ...", and 3 gives "3 received
    // records".
    if (skipped == 0)
        return {};
    return QStringLiteral(" %1 received record%2 could not be added (a required field was empty, or it could not be stored).")
        .arg(skipped)
        .arg(skipped == 1 ? QString() : QStringLiteral("s"));
}

void TLanReceiver::OpenReceived(TClientTable &t, const QString &path, const QString &index)
{
    t.Close();
    t.SetIndexFieldNames(index);
    if (path.isEmpty()) {
        // The archive held no such member: an empty table.
        t.SetFileName(QString());
        t.CreateDataSet();
        return;
    }
    t.OpenExternal(path);
}

void TLanReceiver::CheckArchive(const QString &archive, QTemporaryDir &work)
{
    // The check works in two passes. The first reads only the member list and refuses any name,
    // duplicate, link, packing or declared total that is not allowed, before a byte is unpacked.
    // The second unpacks the allowed members against a budget that shrinks by each file's real
    // size. Example: with a cap of 8 MiB, members of 3 and 2 MiB pass with a total of 5, and the
    // second is unpacked with 5 MiB left.
    const qint64 cap = lan.TethMangr1->Options.MaxStreamBytes;
    ZipReader zip(archive);
    const QList<ZipMember> members = zip.Members();
    QSet<QString> seen;
    qint64 total = 0;
    for (const ZipMember &m : members) {
        // Only the first 80 characters of a name go into a message.
        const QString shown = m.name.left(80);
        // Exactly these two names: no other member, no folder, no path.
        if (m.name != layouts::TranAddrFile && m.name != layouts::TranBookFile)
            throw ZipError(QStringLiteral("the archive holds \"%1\", which is not a transfer file").arg(shown));
        if (seen.contains(m.name))
            throw ZipError(QStringLiteral("the archive holds \"%1\" twice").arg(shown));
        seen.insert(m.name);
        if (m.link)
            throw ZipError(QStringLiteral("\"%1\" in the archive is a link").arg(shown));
        if (m.encrypted || !(m.deflated || m.stored))
            throw ZipError(QStringLiteral("\"%1\" in the archive is packed in a way that is not read").arg(shown));
        // A negative size adds 0 to the total and is then refused. cap >> 20 gives the limit in
        // whole MiB for the message.
        total += std::max<qint64>(m.size, 0);
        if (m.size < 0 || total > cap)
            throw ZipError(QStringLiteral("the archive unpacks to more than %1 MiB").arg(cap >> 20));
    }
    qint64 left = cap;
    for (const QString &name : {layouts::TranAddrFile, layouts::TranBookFile}) {
        if (!seen.contains(name))
            continue;
        const QString target = work.filePath(name);
        zip.Extract(name, target, left);
        left -= QFileInfo(target).size();
    }
}

void TLanReceiver::CheckReceived(const TLanResource &r, QTemporaryDir &work)
{
    // For an address archive, r.Checked holds the folder CheckBeforeAnswer unpacked and checked;
    // when it is empty, the archive is checked again into work. extracted keeps the chosen folder
    // for UnzipAddressTransfer, later in the same receipt. Schedules and notes are opened from the
    // stream's own file.
    const QString stream = r.Value->fileName();
    if (r.Hint == kAddr) {
        const auto checked = std::static_pointer_cast<QTemporaryDir>(r.Checked);
        if (!checked)
            CheckArchive(stream, work);
        const QTemporaryDir &members = checked ? *checked : work;
        extracted = members.path();
        const QString addr = members.filePath(layouts::TranAddrFile);
        const QString book = members.filePath(layouts::TranBookFile);
        // A member missing from the archive gives an empty transfer table, so its import merges
        // nothing.
        OpenReceived(ws.ClientDataSet7, QFile::exists(addr) ? addr : QString(), QStringLiteral("LastName"));
        OpenReceived(ws.ClientDataSet0Trn, QFile::exists(book) ? book : QString(), QString());
    } else if (r.Hint == kSchd) {
        OpenReceived(ws.ClientDataSet8, stream, QStringLiteral("Date"));
    } else {
        OpenReceived(ws.ClientDataSet9, stream, QStringLiteral("NoteName"));
    }
}

QString TLanReceiver::Refusal(const std::exception &e, const TLanResource &r, const QString &folder)
{
    // The stream's path becomes "the received file", and the temporary folder with its trailing
    // separator is cut, so a member is named by its bare file name.
    QString why = QString::fromUtf8(e.what());
    why.replace(QDir::toNativeSeparators(r.Value->fileName()), QStringLiteral("the received file"));
    why.replace(QDir::toNativeSeparators(folder) + QDir::separator(), QString());
    return why;
}

QString TLanReceiver::CheckBeforeAnswer(TLanResource &r)
{
    const QString &kind = r.Hint;
    // An unknown kind, or a resource without a value, gets no reason, so it is not refused here;
    // the received handler ignores it.
    if ((kind != kAddr && kind != kSchd && kind != kNote) || !r.Value)
        return {};
    // The folder is shared so that, once every check passes, it can move into r.Checked and
    // outlive this call. On a refusal it is deleted on return.
    auto work = std::make_shared<QTemporaryDir>();
    QString why;
    try {
        if (!work->isValid())
            throw TableError(QStringLiteral("no temporary folder could be made"));
        const QString stream = r.Value->fileName();
        if (kind == kAddr) {
            CheckArchive(stream, *work);
            // Each member present is checked against the layout of the table it will later be
            // opened into. CheckedBytes is their unpacked total.
            const std::pair<QString, const TClientTable *> members[] = {{layouts::TranAddrFile, &ws.ClientDataSet7},
                                                                        {layouts::TranBookFile, &ws.ClientDataSet0Trn}};
            qint64 bytes = 0;
            for (const auto &[name, table] : members) {
                const QString path = work->filePath(name);
                if (!QFile::exists(path))
                    continue;
                TClientTable::CheckFile(path, table->FieldDefs);
                bytes += QFileInfo(path).size();
            }
            // The members checked are the ones the handler merges: unpacked once.
            r.Checked = work;
            r.CheckedBytes = bytes;
        } else {
            // Schedules and notes are single tables, so each is checked in the stream's own file.
            TClientTable::CheckFile(stream, (kind == kSchd ? ws.ClientDataSet8 : ws.ClientDataSet9).FieldDefs);
        }
    } catch (const std::exception &e) {
        why = Refusal(e, r, work->path());
    }
    if (!why.isEmpty())
        lan.SetProgressAndResult(QStringLiteral("The data sent from %1 was not added: %2").arg(r.From.ProfileText, why));
    return why;
}

void TLanReceiver::CopyStream(const TLanResource &r, const QString &target)
{
    QFile out(target);
    // The file is created with owner read and write only. Truncate empties any file already at the
    // target.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw TableError(QStringLiteral("\"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
    QFile &in = *r.Value;
    // Reading starts from the beginning, whatever position the stream was left at.
    if (!in.seek(0))
        throw TableError(QStringLiteral("The received data cannot be read back."));
    QByteArray buffer(1 << 20, '\0');
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw TableError(QStringLiteral("The received data cannot be read back."));
        if (n == 0)
            break;
        // A short write removes the partial file before throwing. On the other failures, the
        // caller's TRemoveAtEnd removes the target.
        if (out.write(buffer.constData(), n) != n) {
            const QString why = out.errorString();
            out.close();
            QFile::remove(target);
            throw TableError(QStringLiteral("\"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(target), why));
        }
    }
    if (!out.flush())
        throw TableError(QStringLiteral("\"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
}

void TLanReceiver::TetheringAppProfile1ResourceReceived(const TLanResource &r)
{
    const QString &kind = r.Hint;
    if (kind != kAddr && kind != kSchd && kind != kNote)
        return;   // nothing asked, written or shown
    if (!r.Value)
        return;
    const QString sender = r.From.ProfileText;
    // Declared first so the transfer tables are closed last, after every other guard of the
    // receipt.
    TCloseTransfers closing(ws);
    QTemporaryDir work;
    // The previous receipt's state is cleared. extracted is set only by an address check, and
    // skipped adds up over this receipt's imports.
    extracted.clear();
    skipped = 0;

    // Checked before anything is asked or written: an archive of exactly the two
    // transfer files within the limits, each table of the layout of its kind.
    try {
        if (!work.isValid())
            throw TableError(QStringLiteral("no temporary folder could be made"));
        CheckReceived(r, work);
    } catch (const std::exception &e) {
        const auto checked = std::static_pointer_cast<QTemporaryDir>(r.Checked);
        lan.SetProgressAndResult(QStringLiteral("The data sent from %1 was not added: %2")
                                     .arg(sender, Refusal(e, r, checked ? checked->path() : work.path())));
        return;
    }

    const QString file = kind == kAddr ? layouts::TranAddrArchive : kind == kSchd ? layouts::TranSchdFile : layouts::TranNoteFile;
    const QString target = ws.TablePath(file);
    // The target is removed before the question, so a declined receipt leaves no earlier transfer
    // file there.
    if (QFile::exists(target))
        QFile::remove(target);
    if (!Dialogs().Question(QStringLiteral("Do You want to Add this File - ") + target + QStringLiteral(" just Sent from ") +
                            sender))
        return;
    // The transfer files serve this receipt only: gone once it is merged, or has failed.
    filecheck::TRemoveAtEnd transferFiles(kind == kAddr
                                   ? QStringList{target, ws.TablePath(layouts::TranAddrFile), ws.TablePath(layouts::TranBookFile)}
                                   : QStringList{target});
    // The copy happens only after the user agrees and after transferFiles is set, so even a failed
    // copy is removed.
    CopyStream(r, target);
    lan.Share.Label29->setVisible(true);

    // What the user was typing is stored through its record rules before any merge.
    FieldBinding::CommitFocused(ws.MainWidget());
    // Started after the question, so the dialog shows the normal cursor.
    TWaitCursor hourglass;
    if (kind == kAddr) {
        Show(QStringLiteral("Address Data being Received from Mobile Device or PC on LAN. Please Wait for Next Message - This "
                            "may Take Several Minutes."));
        // Old transfer copies in the data folder go first, so a member this archive lacks leaves
        // no older file behind.
        for (const QString &name : {layouts::TranAddrFile, layouts::TranBookFile})
            QFile::remove(ws.TablePath(name));
        // Contact types are added while the contacts merge, through AddTypeIfNew. The books are
        // merged after that, and each step shows its own progress line.
        UnzipAddressTransfer();
        ImportTranAddresses();
        Show(QStringLiteral("Address Data Completely Received from Mobile Device or PC on LAN."));
        ImportTranBooks();
        Show(QStringLiteral("Address Book Data Completely Received from Mobile Device or PC on LAN.") + Skipped());
        // New books and types can be chosen at once; the book shown stays chosen.
        const QString shownBook = ws.CMBADDRBOOK ? ws.CMBADDRBOOK->currentText() : QString();
        ws.LoadAddressBooks();
        if (ws.CMBADDRBOOK && !shownBook.isEmpty()) {
            const QSignalBlocker block(ws.CMBADDRBOOK);
            // Signals are blocked so restoring the selection runs no change handler. A book no
            // longer listed gives findText -1, which clears the selection.
            ws.CMBADDRBOOK->setCurrentIndex(ws.CMBADDRBOOK->findText(shownBook, Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
        ws.LoadTypes();
        if (lan.TabControl1 && ws.Contacts)
            lan.TabControl1->setCurrentWidget(ws.Contacts);
    } else if (kind == kSchd) {
        Show(QStringLiteral("Schedule Data being Received from Mobile Device or PC on LAN. Please Wait for Next Message - This "
                            "may Take Several Minutes."));
        ImportTranSchedules();
        lan.SetProgress(QStringLiteral("Schedule Data Completely Received from Mobile Device or PC on LAN.") + Skipped());
        Show(lan.Share.Label29->text());
        if (lan.TabControl1 && ws.Schedule)
            lan.TabControl1->setCurrentWidget(ws.Schedule);
    } else {
        Show(QStringLiteral("Notes Data being Received from Mobile Device or PC on LAN. Please Wait for Next Message - This may "
                            "Take Several Minutes."));
        ImportTranNotes();
        Show(QStringLiteral("Notes Data Completely Received from Mobile Device or PC on LAN.") + Skipped());
        if (lan.TabControl1 && ws.Notes)
            lan.TabControl1->setCurrentWidget(ws.Notes);
    }
}

void TLanReceiver::UnzipAddressTransfer()
{
    // The members were taken out of the archive by exact name, within the limits, and
    // checked as tables; those very files become the transfer files.
    for (const QString &name : {layouts::TranAddrFile, layouts::TranBookFile}) {
        const QString from = QDir(extracted).filePath(name);
        // An empty extracted, which only an address check sets, copies nothing. A member absent
        // from the archive is skipped.
        if (extracted.isEmpty() || !QFile::exists(from))
            continue;
        // Owner-only, through a temporary file beside it that a start clears when left.
        TableFile::copyOver(from, ws.TablePath(name));
    }
}

void TLanReceiver::AddTypeIfNew(const QString &typeName)
{
    // A type without a name is not added.
    if (typeName.isEmpty() || typeNames.contains(typeName))
        return;
    // typeNames is filled from the type table before the contacts merge, and each name is entered
    // after its post. A type repeated within one transfer is therefore appended once; names
    // compare exactly, case included.
    TClientTable &t = ws.ClientDataSet11;
    t.Append();
    t.FieldByName(QStringLiteral("TypeName")).SetAsString(typeName);
    t.FieldByName(QStringLiteral("DateCreated")).SetAsDateTime(QDateTime::currentDateTime());
    t.Post();
    typeNames.insert(typeName);
}

void TLanReceiver::ImportTranAddresses()
{
    TClientTable &in = ws.ClientDataSet7;
    TClientTable &live = ws.ClientDataSet1;
    TClientTable &types = ws.ClientDataSet11;
    // A pending edit of the type table is ended first, because AddTypeIfNew appends to that table
    // during the merge.
    lanmerge::EndPendingEdit(types);
    typeNames.clear();
    // This collects the type names already stored; a null type name reads as empty.
    for (int row = 0; row < types.RecordCount(); ++row)
        typeNames.insert(TextAt(types, row, layouts::ContactTypeField::TypeName));
    // The table was checked to have the full contacts layout: its types come along.
    using C = layouts::ContactField;
    // A contact without a last name is skipped, as a typed one is refused.
    MergeTable(live, in,
               {{C::LastName, C::FirstName, C::Phone1},
                true,
                [this, &in](TClientTable &, int row) { AddTypeIfNew(TextAt(in, row, C::ADType)); },
                {C::LastName}},
               [this] { ws.OpenAddressFile(); });
    typeNames.clear();
    const int last = in.RecordCount() - 1;
    if (lan.Label34)
        lan.Label34->setText(TextAt(in, last, C::LastName) + QStringLiteral(", ") + TextAt(in, last, C::FirstName) +
                             QStringLiteral(" Added to Contacts"));
    in.Close();
}

void TLanReceiver::ImportTranBooks()
{
    TClientTable &in = ws.ClientDataSet0Trn;
    TClientTable &live = ws.ClientDataSet0;
    // The live book table is opened when it is inactive, because the merge writes into it.
    if (!live.Active())
        ws.OpenAddrBookFile();
    lanmerge::EndPendingEdit(live);
    {
        // The books merge as they came, without the rules of the address-book window.
        TRulesIdle idle(live);
        // Books are keyed by name alone. A book that is found is counted as left, which adds
        // nothing to skipped.
        lanmerge::Rule rule;
        rule.keyFields = {layouts::AddrBookField::AddrBookName};
        rule.editFound = false;                                   // a book of that name stays as it is
        rule.mustHold = {layouts::AddrBookField::AddrBookName};   // a book without a name is skipped
        const lanmerge::Outcome o = lanmerge::Merge(live, in, rule);
        skipped += o.skipped;
        // The table is saved inside the block, so the record rules come back only after the file
        // is written.
        live.SaveToFile();
    }
    in.Close();
}

void TLanReceiver::MergeTable(TClientTable &live, TClientTable &in, const lanmerge::Rule &rule,
                              const std::function<void()> &reopen)
{
    // Ended before the flag guard and the merge, so what the user was editing is posted or dropped
    // as a move would do.
    lanmerge::EndPendingEdit(live);
    {
        // The TFlagGuard on ws.SKIP_FLG spans only the merge and the save; the reopen runs after
        // it ends.
        TFlagGuard skip(ws.SKIP_FLG);
        skipped += lanmerge::Merge(live, in, rule).skipped;
        live.SaveToFile();
    }
    // The open routine comes as a plain call, not a member-function pointer: GCC 12's vptr
    // check of such a call through a lambda's captured this reads a register it never set.
    ReopenAfterMerge(live, reopen);
}

void TLanReceiver::ImportTranSchedules()
{
    TClientTable &in = ws.ClientDataSet8;
    using S = layouts::ScheduleField;
    // Schedules are keyed by date and both times, with no hook and no field a record must hold.
    MergeTable(ws.ClientDataSet2, in, {{S::Date, S::BTime, S::ETime}, true, {}, {}}, [this] { ws.OpenScheduleFile(); });
    const int last = in.RecordCount() - 1;
    if (lan.Label34)
        lan.Label34->setText(TextAt(in, last, S::Date) + QStringLiteral(", ") + TextAt(in, last, S::BTime) +
                             QStringLiteral(" Added to Schedule"));
    in.Close();
}

void TLanReceiver::ImportTranNotes()
{
    TClientTable &in = ws.ClientDataSet9;
    // By NoteName, each note stamped with the time of receipt.
    using N = layouts::NoteField;
    // The stamp is written on every post, so an edited note gets the time of receipt just as an
    // appended one does.
    MergeTable(ws.ClientDataSet3, in,
               {{N::NoteName}, true, [](TClientTable &t, int) { t.Fields(N::LastUpdated).SetAsString(datetext::NowText()); }, {}},
               [this] { ws.OpenNoteFile(); });
    const int last = in.RecordCount() - 1;
    if (lan.Label34)
        lan.Label34->setText(TextAt(in, last, N::NoteName) + QStringLiteral(" Added to Notes"));
    in.Close();
}
