/*
 * Binds a LAN manager and one app profile to the Share tab and keeps the list of remote users. The
 * constructor creates the manager, then the profile on it, then the sender and receiver, and
 * routes link events and control changes to the handlers here. A search (FormShow or Connect)
 * unpairs every paired manager, reloads the settings and starts discovery. When discovery ends,
 * the managers with the expected manager text are paired, and profile discovery fills Users and
 * CMBUSERS in the same order and connects to the first entry. Without a share password, SharingOff
 * disables the manager and empties the lists instead.
 */
#include "exchange/LanShare.h"

#include "exchange/LanReceiver.h"
#include "exchange/LanSender.h"
#include "pages/SharePage.h"
#include "pages/Workspace.h"
#include "platform/Dialogs.h"
#include "platform/InstallSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Only remote managers reporting exactly this text are paired when discovery ends.
const QString kManagerText = QStringLiteral("Larkdex1");
// LoadLanUsers keeps only remote profiles whose text starts with this; FormShow builds this
// instance's own profile text from the same prefix plus a colon.
const QString kUserPrefix = QStringLiteral("Larkdex2");

}   // namespace

TLanShare::TLanShare(TWorkspace &workspace, TSharePage &page, QLabel *label34, QTabWidget *tabs, QObject *parent)
    : QObject(parent), ws(workspace), Share(page), Label34(label34), TabControl1(tabs)
{
    TethMangr1 = new TLanManager(this);
    TethMangr1->setObjectName("TethMangr1");
    TethMangr1->Text = kManagerText;
    TethMangr1->OnRequestManagerPassword = [this](QString &password) { TethMangr1RequestManagerPassword(password); };
    // The profile is built on the manager, so the manager must exist first.
    TetheringAppProfile1 = new TLanProfile(*TethMangr1, this);
    TetheringAppProfile1->setObjectName("TetheringAppProfile1");
    TetheringAppProfile1->Text = kUserPrefix;
    TetheringAppProfile1->Group = QStringLiteral("a");
    // Failures name what failed: long texts wrap rather than widen the window.
    Share.Label29->setWordWrap(true);
    Sender = new TLanSender(*this);
    Receiver = new TLanReceiver(*this);

    // Discovery, shutdown, connect, user choice and Select All handlers run inside Guarded; the
    // failure, refusal and name handlers are called directly.
    connect(TethMangr1, &TLanManager::EndManagersDiscovery, this,
            [this](const QList<TLanRemoteManager> &m) { Guarded([&] { TethMangr1EndManagersDiscovery(m); }); });
    connect(TethMangr1, &TLanManager::EndProfilesDiscovery, this, [this] { Guarded([&] { LoadLanUsers(); }); });
    connect(TethMangr1, &TLanManager::RemoteManagerShutdown, this,
            [this] { Guarded([&] { TethMangr1RemoteManagerShutdown(); }); });
    connect(TethMangr1, &TLanManager::PairingFailed, this, [this](const TLanRemoteManager &m, const QString &why) {
        SetProgress(QStringLiteral("Pairing with %1 failed: %2.").arg(m.Address.toString(), why));
    });
    connect(TethMangr1, &TLanManager::SessionRefused, this, [this](const QString &why) { SetProgress(why); });

    connect(Share.ConnectBtn, &QPushButton::clicked, this, [this] { Guarded([&] { ConnectBtnClick(); }); });
    connect(Share.CMBUSERS, &QComboBox::currentIndexChanged, this, [this] { Guarded([&] { CMBUSERSChange(); }); });
    connect(Share.Edit34, &QLineEdit::textChanged, this, [this] { Edit34Change(); });
    connect(Share.Edit34, &QLineEdit::returnPressed, this, [this] { Edit34KeyDown(Qt::Key_Return); });
    connect(Share.CHKALL, &QCheckBox::toggled, this, [this] { Guarded([&] { CHKALLChange(); }); });
}

TLanShare::~TLanShare()
{
    // Nothing told by the link reaches the page while it goes.
    TethMangr1->disconnect(this);
    // With no arguments this drops every connection of the profile, not only those to this object.
    TetheringAppProfile1->disconnect();
    // Deleted in reverse order of creation: receiver, sender, profile, manager.
    delete Receiver;
    delete Sender;
    delete TetheringAppProfile1;
    delete TethMangr1;
}

QString TLanShare::SharingOffText()
{
    // A non-empty withheld text is shown as the reason; otherwise the message names the settings
    // file path in native separators.
    const QString withheld = installsettings::SecretWithheld(installsettings::LanSharePassword);
    if (!withheld.isEmpty())
        return QStringLiteral("LAN sharing is off: %1.").arg(withheld);
    return QStringLiteral("LAN sharing is off: no share password is set (SharePassword under [Lan] in %1).")
        .arg(QDir::toNativeSeparators(installsettings::FilePath()));
}

void TLanShare::SharingOff()
{
    // Nothing listens and no session stays: the lists go with them.
    TethMangr1->SetEnabled(false);
    {
        // The blocker keeps clear() from raising currentIndexChanged and so running
        // CMBUSERSChange.
        const QSignalBlocker block(Share.CMBUSERS);
        Share.CMBUSERS->clear();
    }
    Users.clear();
    Share.SendBtn->setEnabled(false);
    ws.Connected = false;
    SetProgress(SharingOffText());
}

void TLanShare::SetProgress(const QString &text)
{
    Share.Label29->setText(text);
    Share.Label29->setVisible(true);
}

void TLanShare::SetProgressAndResult(const QString &text)
{
    SetProgress(text);
    // Label34 may be null, and then only the progress line changes.
    if (Label34)
        Label34->setText(text);
}

void TLanShare::FormShow()
{
    // A number from 0 to 149 ends the profile text; with the name "Ann" and 42 the text is the
    // prefix, a colon and "Ann 42", and a blank name gives the prefix, a colon and "42".
    const int number = int(QRandomGenerator::global()->bounded(150));
    LanProfileText = QStringLiteral("Larkdex2:") +
        (ws.Options.IPUSER_NAME.trimmed().isEmpty() ? QString() : ws.Options.IPUSER_NAME + QLatin1Char(' ')) +
        QString::number(number);
    TetheringAppProfile1->Text = LanProfileText;
    TetheringAppProfile1->SetEnabled(true);
    EnsureEnabled();
    FindLanManagers();
}

// Options are loaded only when the manager is turned on here; the result is read back, since
// enabling can fail.
bool TLanShare::EnsureEnabled()
{
    if (!TethMangr1->Enabled()) {
        TethMangr1->Options = TLanOptions::FromInstallSettings();
        TethMangr1->SetEnabled(true);
    }
    return TethMangr1->Enabled();
}

// The password is read from the install settings at each request.
void TLanShare::TethMangr1RequestManagerPassword(QString &password) { password = installsettings::LanPassword(); }

void TLanShare::FindLanManagers()
{
    {
        const QSignalBlocker block(Share.CMBUSERS);
        Share.CMBUSERS->clear();
    }
    Users.clear();
    const QList<TLanRemoteManager> paired = TethMangr1->PairedManagers();
    // Unpairing walks a copy of the paired list, last to first.
    for (qsizetype i = paired.size() - 1; i >= 0; --i)
        TethMangr1->UnPairManager(paired[i]);
    // The settings are read again at every search: without a usable password sharing is off.
    if (installsettings::LanPassword().isEmpty() || !EnsureEnabled()) {
        SharingOff();
        return;
    }
    TLanOptions options = TLanOptions::FromInstallSettings();
    // Options come fresh from the settings, but the manager's current temp folder is kept.
    options.TempFolder = TethMangr1->Options.TempFolder;
    TethMangr1->Options = options;
    // Problems are joined with "; ": "a" and "b" give " Settings not understood (their defaults
    // are used): a; b.", appended to the not-found message.
    settingsProblems = options.Problems.isEmpty() ? QString()
                                                  : QStringLiteral(" Settings not understood (their defaults are used): %1.")
                                                        .arg(options.Problems.join(QStringLiteral("; ")));
    // Marks that the next end of discovery follows this search.
    searched = true;
    TethMangr1->DiscoverManagers();
}

void TLanShare::TethMangr1EndManagersDiscovery(const QList<TLanRemoteManager> &managers)
{
    int pairing = 0;
    for (const TLanRemoteManager &m : managers) {
        if (m.ManagerText == kManagerText) {
            TethMangr1->PairManager(m);
            ++pairing;
        }
    }
    // Reports only when nothing was paired, a search preceded this end and no users are listed;
    // clearing searched keeps later discovery ends quiet.
    if (pairing == 0 && searched && Users.isEmpty()) {
        const QString problem = TethMangr1->LastError();
        SetProgress(QStringLiteral("No other Larkdex Desk was found on the local network.") +
                    (problem.isEmpty() ? QString() : QLatin1Char(' ') + problem) + settingsProblems);
    }
    searched = false;
}

// The user list is rebuilt from the remote profiles still known.
void TLanShare::TethMangr1RemoteManagerShutdown() { LoadLanUsers(); }

void TLanShare::LoadLanUsers()
{
    {
        const QSignalBlocker block(Share.CMBUSERS);
        Share.CMBUSERS->clear();
        Users.clear();
        Share.SendBtn->setEnabled(false);
        // The first 8 characters exactly: "Larkdex2", same case, nothing before.
        for (const TLanRemoteProfile &p : TethMangr1->RemoteProfiles()) {
            if (p.ProfileText.left(8) != kUserPrefix)
                continue;
            Users << p;
            Share.CMBUSERS->addItem(p.ProfileText);
        }
        Share.CMBUSERS->setCurrentIndex(-1);
    }
    if (Users.isEmpty())
        return;
    Share.CMBUSERS->setCurrentIndex(0);   // raises CMBUSERSChange, which connects
    const TLanRemoteProfile *user = SelectedUser();
    // This second Connect decides ws.Connected and the message shown.
    ws.Connected = user && TetheringAppProfile1->Connect(*user);
    // Send is enabled whether or not the connection succeeded.
    Share.SendBtn->setEnabled(true);
    if (ws.Connected)
        SetProgress(QStringLiteral("Sucessfully Connected to Mobile Device"));
    else
        SetProgress(QStringLiteral("Could not connect to %1: %2.")
                        .arg(user ? user->ProfileText : QString(), TetheringAppProfile1->LastError()));
}

const TLanRemoteProfile *TLanShare::SelectedUser() const
{
    const int i = Share.CMBUSERS->currentIndex();
    // An index of -1, or one beyond Users, gives nullptr.
    return i >= 0 && i < Users.size() ? &Users[i] : nullptr;
}

void TLanShare::CMBUSERSChange()
{
    if (Share.CMBUSERS->count() == 0)
        return;
    if (const TLanRemoteProfile *user = SelectedUser())
        ws.Connected = TetheringAppProfile1->Connect(*user);
}

void TLanShare::ConnectBtnClick()
{
    FindLanManagers();
    // Without an enabled manager the sharing-off text written by SharingOff stays.
    if (TethMangr1->Enabled())
        SetProgress(QStringLiteral("Searching for other Devices"));
}

// Stored at each keystroke; FormShow reads it the next time it builds the profile text.
void TLanShare::Edit34Change() { ws.Options.IPUSER_NAME = Share.Edit34->text(); }

void TLanShare::Edit34KeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == 13)
        ws.Options.IPUSER_NAME = Share.Edit34->text();
}

void TLanShare::CHKALLChange()
{
    // Checking affects only the list of the sub-tab shown, and an index outside 0 to 2 checks
    // nothing; unchecking clears all three lists.
    if (Share.CHKALL->isChecked()) {
        // Only the list of the page shown: "Contacts", "Schedules", "Notes".
        QAbstractItemView *const lists[] = {Share.TreeView1, Share.TreeView2, Share.TreeView3};
        const int shown = Share.TabControl3->currentIndex();
        if (shown >= 0 && shown < 3)
            Share.SetAllChecked(lists[shown], true);
        return;
    }
    Share.SetAllChecked(Share.TreeView1, false);
    Share.SetAllChecked(Share.TreeView2, false);
    Share.SetAllChecked(Share.TreeView3, false);
}
