#pragma once
// Settings of the installation: an INI file (larkdex.conf) in the application's
// configuration folder, read with QSettings. It holds the LAN share password, the cloud
// application key and secret, the store page address and the network end points.
// When the file is missing it is created, owner-only (0600), with every key present and
// the secrets empty. No secret has a built-in value; none is ever logged or shown.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace installsettings {

// Keys, as "group/name" in the INI file.
inline constexpr const char *LanSharePassword = "Lan/SharePassword";
inline constexpr const char *LanDiscoveryPort = "Lan/DiscoveryPort";
inline constexpr const char *LanDiscoveryTargets = "Lan/DiscoveryTargets";
inline constexpr const char *LanStreamPort = "Lan/StreamPort";
inline constexpr const char *LanDiscoveryTimeout = "Lan/DiscoveryTimeout";
inline constexpr const char *LanHandshakeTimeout = "Lan/HandshakeTimeout";
inline constexpr const char *LanIdleTimeout = "Lan/IdleTimeout";
inline constexpr const char *LanMaxStreamMB = "Lan/MaxStreamMB";
inline constexpr const char *LanMaxPaired = "Lan/MaxPaired";
inline constexpr const char *CloudAppKey = "Cloud/ApplicationKey";
inline constexpr const char *CloudSecret = "Cloud/ApplicationSecret";
inline constexpr const char *CloudAuthUrl = "Cloud/AuthUrl";
inline constexpr const char *CloudTokenUrl = "Cloud/TokenUrl";
inline constexpr const char *CloudCalendarUrl = "Cloud/CalendarBaseUrl";
inline constexpr const char *CloudRevokeUrl = "Cloud/RevokeUrl";
inline constexpr const char *CloudRedirectPort = "Cloud/RedirectPort";
inline constexpr const char *StorePageAddress = "Help/StorePageAddress";

// The file read: AppConfigLocation + "/larkdex.conf" unless overridden.
QString FilePath();
// Points the settings at another file (tests); an empty path restores the default.
void SetFilePath(const QString &path);
// Creates the file when missing (owner-only). Returns false when it could not be written.
bool EnsureFile();

// Reads the file at the program's start, creating it when missing. Returns what is wrong
// with it, each in plain words naming the file (empty when nothing): a file that is not a
// regular file, a symbolic link, or text that is not understood is not used (the program goes
// on with empty settings); a file holding a secret that others than its owner can read or
// write keeps its secrets unused until its mode is 0600; a key given twice (the last value is
// used), a value holding a NUL character (not used) and a number out of its range or no number
// at all (the default is used) are each named with the key and what is used instead. The
// caller shows these once.
QStringList Load();

// The INI text of the file: sections "[Name]", lines "Key=Value" (a value in double quotes may
// hold commas, semicolons, outer blanks and the escapes \" \\ \n \t), comment lines starting
// with ';' or '#', blank lines, a UTF-8 byte-order mark first. False with *error ("line 3: ...")
// when the text is not that. A key given twice keeps the last value, and is listed in
// *repeated (when given) in plain words; *keys (when given) lists the keys in file order.
bool Parse(const QByteArray &text, QHash<QString, QString> *values, QString *error, QStringList *repeated = nullptr,
           QStringList *keys = nullptr);

// The file as read once (created when missing), for a caller that reads several keys.
class Snapshot {
public:
    Snapshot();
    // The value of a key; the built-in default for an end point that is empty or
    // missing; empty for anything else that is not set.
    QString Value(const char *key) const;
    // A key that holds a whole number: its value when it is one in the key's range, else its
    // default.
    qint64 Number(const char *key) const;
    // Why the secret under key is not used although the file holds it (others than its owner
    // can read or write the file), in words naming the file and its mode; empty otherwise.
    QString SecretWithheld(const char *key) const;

private:
    QHash<QString, QString> values;
    QString withheld;
    QStringList withheldKeys;
};

// Each of these reads the file anew.
QString Value(const char *key);
qint64 Number(const char *key);

QString LanPassword();
QString SecretWithheld(const char *key);
QString ApplicationKey();
QString ApplicationSecret();
QString StorePage();
QString AuthUrl();
QString TokenUrl();
QString CalendarBaseUrl();
QString RevokeUrl();
// Loopback port of the sign-in answer (8880 unless set to a number from 0 to 65535); 0 takes
// any free port.
int RedirectPort();

}   // namespace installsettings
