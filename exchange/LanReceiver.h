#pragma once
// The receiving end of LAN sharing: a stream from another instance is checked, the user
// is asked, the transfer file is written and its records are merged into the live
// contacts (with their types and address books), schedule or notes.

#include "exchange/LanMerge.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>

class QTemporaryDir;
class TClientTable;
class TLanShare;
class TWorkspace;
struct TLanResource;

class TLanReceiver : public QObject {
public:
    explicit TLanReceiver(TLanShare &share);

    void TetheringAppProfile1ResourceReceived(const TLanResource &resource);
    // Puts the members checked out of the received archive into the data folder.
    void UnzipAddressTransfer();
    void ImportTranAddresses();
    void ImportTranBooks();
    void ImportTranSchedules();
    void ImportTranNotes();
    void AddTypeIfNew(const QString &typeName);

private:
    // Asked by the link before it acknowledges a stream: the checks that can refuse it (size,
    // archive members, unpacked size, layouts), on copies of its own. The reason, or nothing.
    // The members of an archive stay with the resource for its handler.
    QString CheckBeforeAnswer(TLanResource &resource);
    // What went wrong with a received stream, in words without its temporary paths.
    static QString Refusal(const std::exception &e, const TLanResource &resource, const QString &folder);
    // Checks a received stream and opens its transfer tables (read-only, layouts
    // checked); throws with the reason when it is not a transfer of its kind. The members of an
    // archive checked before the answer are taken from there.
    void CheckReceived(const TLanResource &resource, QTemporaryDir &work);
    void CheckArchive(const QString &archive, QTemporaryDir &work);
    void OpenReceived(TClientTable &t, const QString &path, const QString &index);
    void CopyStream(const TLanResource &resource, const QString &target);
    // A merge with the record rules idle, the table saved and opened again by reopen.
    void MergeTable(TClientTable &live, TClientTable &in, const lanmerge::Rule &rule, const std::function<void()> &reopen);
    void Show(const QString &text);   // progress and result lines, painted at once
    QString Skipped() const;

    TLanShare &lan;
    TWorkspace &ws;
    QString extracted;         // folder of the members checked out of the archive
    QSet<QString> typeNames;   // contact types, while contacts are merged
    int skipped = 0;           // incoming records not merged in this receipt
};
