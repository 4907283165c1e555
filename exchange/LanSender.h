#pragma once
// "Send" on the "Share" tab: the records checked in the list of the page shown are
// copied into a transfer table, saved as a file (contacts packed with their address
// books into a ZIP archive) and sent to the chosen user as one stream.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QAbstractItemView;
class TClientTable;
class TLanShare;
class TWorkspace;

class TLanSender : public QObject {
public:
    explicit TLanSender(TLanShare &share);
    ~TLanSender() override;   // the files of sends still under way go

    void SendBtnClick();
    void SendAddressesToLAN();
    void SendSchedulesToLAN();
    void SendNotesToLAN();
    // The transfers of the checked entries, built but not sent (the entries unchecked).
    void BuildAddressTransfer(const QString &archive);
    QString BuildNoteTransfer();   // the transfer file's path
    void CopyBookToTransfer(const QString &bookName);
    void ZipAddressTransfer(const QString &archive);
    // Sends one file to the user chosen in CMBUSERS. The outcome is written when the
    // receiver has checked the stream: sentText into the progress line (when given)
    // and "Data Sent ..." into the result line, or a failure naming `what`. True when the
    // stream is under way: the file is then removed once the send has ended.
    bool SendFileToLANUser(const QString &description, const QString &fileName, const QString &sentText, const QString &what);

    // New, empty transfer tables bound to their files in the data folder.
    void OpenTranAddrFile();
    void OpenTranBookFile();
    void OpenTranSchdFile();
    void OpenTranNoteFile();

private:
    struct Pending {
        QString sentText;
        QString what;
        QString file;   // removed when the send ends
    };
    void StreamSent(int stream, bool ok, const QString &error);
    void Failed(const QString &what, const QString &why);
    void OpenNewTransfer(TClientTable &t, const QString &file, const QString &index);
    // A schedule or notes transfer: the checked records copied and the table saved.
    QString BuildTableTransfer(TClientTable &live, TClientTable &transfer, void (TLanSender::*open)(), const QList<int> &ids,
                               QAbstractItemView *list);
    // Sends a transfer file; it is removed once the send has ended.
    void SendTable(const QString &file, const QString &description, const QString &sentText, const QString &what);
    // Copies the live records with these IDs (visible ones, in the order given) into the
    // transfer table, non-null fields only; after(row) runs for each. The live table ends
    // on the last record found.
    template <typename After> void CopyRecords(TClientTable &live, TClientTable &transfer, const QList<int> &ids, After after);

    TLanShare &lan;
    TWorkspace &ws;
    QHash<int, Pending> pending;
};
