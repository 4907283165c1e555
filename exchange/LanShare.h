#pragma once
// LAN sharing on the "Share" tab: this instance's identity on the network, finding and
// pairing with other instances, the list of remote users, connecting, the display name
// and "Select All". Sending and receiving live in TLanSender and TLanReceiver.

#include "platform/LanLink.h"

#include <QList>
#include <QObject>
#include <QString>

class QLabel;
class QTabWidget;
class TLanReceiver;
class TLanSender;
class TSharePage;
class TWorkspace;

class TLanShare : public QObject {
    Q_OBJECT
public:
    // Wires the LAN controls of the page; Label34 is the status bar's result line and
    // TabControl1 the main pages.
    TLanShare(TWorkspace &workspace, TSharePage &page, QLabel *Label34, QTabWidget *TabControl1, QObject *parent = nullptr);
    ~TLanShare() override;

    TWorkspace &ws;
    TSharePage &Share;
    QLabel *Label34;
    QTabWidget *TabControl1;

    TLanManager *TethMangr1 = nullptr;
    TLanProfile *TetheringAppProfile1 = nullptr;
    TLanSender *Sender = nullptr;
    TLanReceiver *Receiver = nullptr;

    // Profile text offered to other instances, set when the main window is shown.
    QString LanProfileText;
    // The remote profile each entry of CMBUSERS stands for, in list order.
    QList<TLanRemoteProfile> Users;

    // The main window is shown: identity, then the profile and the manager enabled, then a search.
    void FormShow();

    void FindLanManagers();
    void LoadLanUsers();
    void TethMangr1EndManagersDiscovery(const QList<TLanRemoteManager> &managers);
    void TethMangr1RequestManagerPassword(QString &password);
    void TethMangr1RemoteManagerShutdown();
    void CMBUSERSChange();
    void ConnectBtnClick();
    void Edit34Change();
    void Edit34KeyDown(int key);
    void CHKALLChange();

    // The progress line of the tab, shown.
    void SetProgress(const QString &text);
    // The progress line and the result line, both.
    void SetProgressAndResult(const QString &text);
    // The user chosen in CMBUSERS, or nothing.
    const TLanRemoteProfile *SelectedUser() const;

    // Text of the progress line while LAN sharing is off.
    static QString SharingOffText();

private:
    // Turns sharing on when a share password has been set since; false while it is off.
    bool EnsureEnabled();
    // Closes every listener and session, empties the lists and says why sharing is off.
    void SharingOff();
    bool searched = false;      // a search ran since the last Connect
    QString settingsProblems;   // LAN settings that could not be read, in words
};
