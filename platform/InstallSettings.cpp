/*
 * Reads and checks the installation settings file, an INI-style text that Parse turns into
 * "Section/Key" → value pairs. Read clears values that cannot be used, such as a NUL character or
 * a number outside its range from kNumbers. When the file holds a secret and others than its owner
 * can read or write it, Read blanks every secret and notes why. Load creates a missing file and
 * returns Read's problems for the caller to show once. Snapshot keeps the values and the withheld
 * reasons, and falls back to DefaultFor for blank keys. Each free accessor builds a new Snapshot,
 * so each one rereads the file.
 */
#include "platform/InstallSettings.h"

#include "store/FileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>

namespace installsettings {
namespace {

// A function-local static: the override exists before its first use, and while it is empty
// FilePath uses the standard location.
QString &OverridePath()
{
    static QString path;
    return path;
}

// The built-in end points. Template writes them into a new file and DefaultFor returns them for a
// blank key, so the file shows the same addresses the code falls back on.
const char *const kDefaultAuthUrl = "https://accounts.google.com/o/oauth2/v2/auth";
const char *const kDefaultTokenUrl = "https://oauth2.googleapis.com/token";
const char *const kDefaultCalendarUrl = "https://www.googleapis.com/calendar/v3";
const char *const kDefaultRevokeUrl = "https://oauth2.googleapis.com/revoke";
const int kDefaultRedirectPort = 8880;

// LAN end points, time-outs (milliseconds) and the largest stream taken (MiB).
struct LanDefault {
    const char *key;
    const char *value;
};
// The defaults as text, which DefaultFor returns as they stand. Template spells out the same
// numbers separately, so a change here must be made there too.
const LanDefault kLanDefaults[] = {
    {LanDiscoveryPort, "28340"}, {LanStreamPort, "0"},     {LanDiscoveryTimeout, "3000"}, {LanHandshakeTimeout, "10000"},
    {LanIdleTimeout, "30000"},   {LanMaxStreamMB, "1024"}, {LanMaxPaired, "16"},
};

// The settings that are whole numbers, with the values they can take.
struct NumberRange {
    const char *key;
    qint64 low, high;
};
// Read and Snapshot::Number both consult this table, and a key not listed here is never checked as
// a number. For example, IdleTimeout=200 is below 300: Read reports it and clears it, and Number
// then gives the default 30000.
const NumberRange kNumbers[] = {
    {LanDiscoveryPort, 0, 65535},      {LanStreamPort, 0, 65535},
    {LanDiscoveryTimeout, 50, 600000}, {LanHandshakeTimeout, 100, 600000},
    {LanIdleTimeout, 300, 3600000},    {LanMaxStreamMB, 1, 1 << 20},
    {LanMaxPaired, 1, 1000},           {CloudRedirectPort, 0, 65535},
};

// A key with no entry here gets an empty string: the secrets, DiscoveryTargets and the store page.
// For these keys, Value then returns empty when the file leaves them blank.
QString DefaultFor(const QString &key)
{
    if (key == QLatin1String(CloudAuthUrl))
        return QLatin1String(kDefaultAuthUrl);
    if (key == QLatin1String(CloudTokenUrl))
        return QLatin1String(kDefaultTokenUrl);
    if (key == QLatin1String(CloudCalendarUrl))
        return QLatin1String(kDefaultCalendarUrl);
    if (key == QLatin1String(CloudRevokeUrl))
        return QLatin1String(kDefaultRevokeUrl);
    if (key == QLatin1String(CloudRedirectPort))
        return QString::number(kDefaultRedirectPort);
    for (const LanDefault &d : kLanDefaults)
        if (key == QLatin1String(d.key))
            return QLatin1String(d.value);
    return {};
}

// Written only when no file exists. Each "[Section]" plus "Key=" pair must match one of the key
// constants once Parse joins them as "Section/Key"; a mismatch would be read as an unknown key.
QByteArray Template()
{
    return QByteArray("; Larkdex Desk: settings of this installation.\n"
                      "; Secrets have no built-in value: fill them in here and keep this file owner-only.\n"
                      "; Put a value in double quotes when it holds a comma, a semicolon or outer blanks.\n"
                      "\n"
                      "[Lan]\n"
                      "; Pairing password of LAN sharing, the same in every instance. Empty: sharing stays off.\n"
                      "SharePassword=\n"
                      "; UDP port on which this instance answers the probes of others.\n"
                      "DiscoveryPort=28340\n"
                      "; Where probes go: address:port, comma-separated, in double quotes. Empty: the broadcast\n"
                      "; address of every network adapter that is up, at DiscoveryPort.\n"
                      "DiscoveryTargets=\n"
                      "; TCP port of pairing and transfers; 0 takes any free port (the answers tell it).\n"
                      "StreamPort=0\n"
                      "; Time-outs in milliseconds: waiting for answers, a pairing handshake, a silent peer.\n"
                      "DiscoveryTimeout=3000\n"
                      "HandshakeTimeout=10000\n"
                      "IdleTimeout=30000\n"
                      "; Largest transfer taken from another instance, in MiB; also what all transfers being\n"
                      "; received at once may hold together.\n"
                      "MaxStreamMB=1024\n"
                      "; Most other instances paired at once.\n"
                      "MaxPaired=16\n"
                      "\n"
                      "[Cloud]\n"
                      "; Application key (client id) and secret of the cloud calendar.\n"
                      "ApplicationKey=\n"
                      "ApplicationSecret=\n"
                      "; End points of the cloud calendar; empty means the address shown here.\n"
                      "AuthUrl=") +
        kDefaultAuthUrl +
        "\n"
        "TokenUrl=" +
        kDefaultTokenUrl +
        "\n"
        "CalendarBaseUrl=" +
        kDefaultCalendarUrl +
        "\n"
        "RevokeUrl=" +
        kDefaultRevokeUrl +
        "\n"
        "; Loopback port the sign-in answer comes back to (0: any free port).\n"
        "RedirectPort=" +
        QByteArray::number(kDefaultRedirectPort) +
        "\n"
        "\n"
        "[Help]\n"
        "; Address of the store page opened from the help window.\n"
        "StorePageAddress=\n";
}

// The largest file ReadRegular is asked to take; a bigger file is reported and the program runs on
// empty settings.
constexpr qint64 MaxFileSize = 1024 * 1024;

// The keys that are blanked when the file's mode lets others than its owner read or write it.
bool IsSecret(const QString &key)
{
    return key == QLatin1String(LanSharePassword) || key == QLatin1String(CloudAppKey) || key == QLatin1String(CloudSecret);
}

// Read's outcome: the usable values, the messages for Load, and, only when secrets were withheld,
// the reason and the keys of the secrets that held a value.
struct ReadResult {
    QHash<QString, QString> values;
    QStringList problems;
    QString withheld;           // why the secrets are not used, when the file holds one
    QStringList withheldKeys;   // the secrets it holds, not used
};

QString Named(const QString &path) { return filecheck::Quoted(path); }

// "SharePassword under [Lan]", as the file is written.
QString ShownKey(const QString &key)
{
    // Example: "Lan/SharePassword" becomes "SharePassword under [Lan]". A key written before any
    // section has no slash and is shown as it is.
    const int slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return key;
    return QStringLiteral("%1 under [%2]").arg(key.mid(slash + 1), key.left(slash));
}

// The file as it stands: its values, and what is wrong with it.
ReadResult Read(const QString &path)
{
    ReadResult r;
    // A missing file is no problem here; Load and Snapshot create it through EnsureFile before
    // reading.
    const filecheck::Kind kind = filecheck::KindOf(path);
    if (kind == filecheck::Kind::Missing)
        return r;
    QByteArray text;
    QString why;
    if (!filecheck::ReadRegular(path, MaxFileSize, &text, &why)) {
        r.problems << QStringLiteral("The settings file %1 is not used: %2. The program goes on with empty settings.")
                          .arg(Named(path), why);
        return r;
    }
    QHash<QString, QString> values;
    QStringList repeated, keys;
    // Both failures drop every value, so a file that cannot be parsed never half-applies.
    if (!Parse(text, &values, &why, &repeated, &keys)) {
        r.problems << QStringLiteral("The settings file %1 is not used: %2. The program goes on with empty settings.")
                          .arg(Named(path), why);
        return r;
    }
    for (const QString &line : repeated)
        r.problems << QStringLiteral("The settings file %1: %2.").arg(Named(path), line);
    // A value that cannot be used is said, with what is used in its place.
    for (const QString &key : keys) {
        const auto it = values.find(key);
        const QString shown = ShownKey(it.key());
        // A cleared value counts as unset, so Value returns the default, or empty for a key that
        // has none.
        if (it.value().contains(QChar(0))) {
            const QString instead = DefaultFor(it.key()).isEmpty() ? QStringLiteral("it counts as empty")
                                                                   : DefaultFor(it.key()) + QStringLiteral(" is used instead");
            r.problems << QStringLiteral("The settings file %1: %2 holds a NUL character, so it is not used; %3.")
                              .arg(Named(path), shown, instead);
            it.value().clear();
            continue;
        }
        // A blank value is skipped, since it already means the default. Only the first 40
        // characters of a bad value are echoed in the message.
        for (const NumberRange &n : kNumbers) {
            if (it.key() != QLatin1String(n.key) || it.value().trimmed().isEmpty())
                continue;
            bool ok = false;
            const qint64 v = it.value().trimmed().toLongLong(&ok);
            if (ok && v >= n.low && v <= n.high)
                continue;
            r.problems << QStringLiteral(
                              "The settings file %1: %2 is \"%3\", not a whole number from %4 to %5; %6 is used instead.")
                              .arg(Named(path), shown, it.value().trimmed().left(40))
                              .arg(n.low)
                              .arg(n.high)
                              .arg(DefaultFor(it.key()));
            it.value().clear();   // the default
        }
    }
    // The mode is looked at only when a secret is non-blank, so a loosely readable file without
    // secrets causes no message.
    bool secretHeld = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        secretHeld = secretHeld || (IsSecret(it.key()) && !it.value().trimmed().isEmpty());
    struct stat st {};
    // The mask 077 covers the group and other bits: 0644 leaves 044 and the secrets are withheld,
    // while 0600 leaves 0. The mode is printed as four octal digits, for example "0644". If stat
    // fails, the secrets are kept.
    if (secretHeld && ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        r.withheld = QStringLiteral("others than its owner can read or write the settings file %1 (mode %2), so its "
                                    "secrets are not used until its mode is 0600 (chmod 600 on the file)")
                         .arg(Named(path))
                         .arg(int(st.st_mode & 0777), 4, 8, QLatin1Char('0'));
        r.problems << QStringLiteral("The settings file %1 holds a secret, and others than its owner can read or write it "
                                     "(mode %2): its secrets are not used until its mode is 0600 (chmod 600 on the file).")
                          .arg(Named(path))
                          .arg(int(st.st_mode & 0777), 4, 8, QLatin1Char('0'));
        // Every secret is blanked, but only those that held a value go into withheldKeys, so
        // SecretWithheld answers for those alone.
        for (auto it = values.begin(); it != values.end(); ++it)
            if (IsSecret(it.key())) {
                if (!it.value().trimmed().isEmpty())
                    r.withheldKeys << it.key();
                it.value().clear();
            }
    }
    r.values = values;
    return r;
}

}   // namespace

// Works in one pass over the lines; a section header stays in force until the next one. It stops
// at the first line it cannot take and reports that line, counted from 1. On failure, *values
// still holds what earlier lines gave, so a caller must ignore it when false is returned.
bool Parse(const QByteArray &file, QHash<QString, QString> *values, QString *error, QStringList *repeated, QStringList *keys)
{
    values->clear();
    if (keys)
        keys->clear();
    // The byte-order mark some editors put first is no part of the text.
    const QByteArray text = file.startsWith("\xEF\xBB\xBF") ? file.mid(3) : file;
    // Invalid sequences decode to replacement characters, which do not re-encode to the same
    // bytes, so a round trip that changes the text exposes invalid UTF-8.
    if (QString::fromUtf8(text).toUtf8() != text) {
        *error = QStringLiteral("its text is not valid UTF-8");
        return false;
    }
    QHash<QString, int> lineOf;   // of each key, the line that gave its value
    const QString all = QString::fromUtf8(text);
    const QStringList lines = all.split(QLatin1Char('\n'));
    QString section;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // Removes the carriage return of CRLF line ends, so files written on either platform parse
        // alike.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        auto bad = [&](const QString &why) {
            *error = QStringLiteral("line %1 is not understood (%2)").arg(n + 1).arg(why);
            return false;
        };
        // Comment markers are tested after trimming, so indented comments count too.
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        if (t.startsWith(QLatin1Char('['))) {
            // The size test rejects "[]". A header such as "[ ]" trims to an empty name and is
            // rejected just below.
            if (!t.endsWith(QLatin1Char(']')) || t.size() < 3)
                return bad(QStringLiteral("a section is written [Name]"));
            section = t.mid(1, t.size() - 2).trimmed();
            if (section.isEmpty() || section.contains(QLatin1Char('[')) || section.contains(QLatin1Char(']')))
                return bad(QStringLiteral("a section is written [Name]"));
            continue;
        }
        const int eq = t.indexOf(QLatin1Char('='));
        // A value of 0 means the line starts with '=', so it has no key; -1 means the line has no
        // '=' at all.
        if (eq <= 0)
            return bad(QStringLiteral("a setting is written Key=Value"));
        const QString key = t.left(eq).trimmed();
        // For example, "Share Password" fails here because of its blank.
        for (QChar c : key)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
                return bad(QStringLiteral("a key holds letters, digits, '_', '-' and '.' only"));
        QString v = t.mid(eq + 1).trimmed();
        QString value;
        // Takes characters up to the first unescaped quote. A backslash as the last character
        // leaves closed false, so it is reported as a missing closing quote.
        if (v.startsWith(QLatin1Char('"'))) {
            int i = 1;
            bool closed = false;
            for (; i < v.size(); ++i) {
                const QChar c = v[i];
                if (c == QLatin1Char('"')) {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == QLatin1Char('\\')) {
                    if (++i >= v.size())
                        break;
                    const QChar e = v[i];
                    if (e == QLatin1Char('n'))
                        value += QLatin1Char('\n');
                    else if (e == QLatin1Char('t'))
                        value += QLatin1Char('\t');
                    else if (e == QLatin1Char('"') || e == QLatin1Char('\\'))
                        value += e;
                    else
                        return bad(QStringLiteral("unknown escape \\%1 in a quoted value").arg(e));
                    continue;
                }
                value += c;
            }
            if (!closed)
                return bad(QStringLiteral("a quoted value has no closing quote"));
            // Only a comment may follow the closing quote.
            const QString rest = v.mid(i).trimmed();
            if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(';')) && !rest.startsWith(QLatin1Char('#')))
                return bad(QStringLiteral("text after a quoted value"));
        } else {
            // an unquoted value ends at a comment
            const int semi = v.indexOf(QLatin1String(" ;"));
            // A comment needs a blank before its ';': "28340 ; port" gives 28340, but "a;b" is
            // kept whole. A '#' never ends an unquoted value.
            value = (semi >= 0 ? v.left(semi) : v).trimmed();
        }
        const QString name = section.isEmpty() ? key : section + QLatin1Char('/') + key;
        if (lineOf.contains(name) && repeated)
            *repeated << QStringLiteral("%1 is given twice (lines %2 and %3); the value of line %3 is used")
                             .arg(ShownKey(name))
                             .arg(lineOf.value(name))
                             .arg(n + 1);
        // Listed only at its first appearance, so *keys holds each key once, in the order of first
        // appearance.
        if (keys && !lineOf.contains(name))
            *keys << name;
        lineOf.insert(name, n + 1);
        values->insert(name, value);
    }
    return true;
}

// A file created here is the template, which Read finds nothing wrong with, so the first run
// reports nothing.
QStringList Load()
{
    const QString path = FilePath();
    if (filecheck::KindOf(path) == filecheck::Kind::Missing && !EnsureFile())
        return {QStringLiteral("The settings file %1 could not be created; the program goes on with empty settings.")
                    .arg(Named(path))};
    return Read(path).problems;
}

QString FilePath()
{
    if (!OverridePath().isEmpty())
        return OverridePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/larkdex.conf");
}

// Nothing is reread here; the next Snapshot or accessor reads the new path.
void SetFilePath(const QString &path) { OverridePath() = path; }

// Anything already at the path, even something that is not a regular file, counts as present. Read
// decides later whether it can be used.
bool EnsureFile()
{
    const QString path = FilePath();
    if (filecheck::KindOf(path) != filecheck::Kind::Missing)
        return true;   // whatever is there is looked at when it is read, never replaced
    QString why;
    // The folder must exist before the file can be opened; if it cannot be made, false is
    // returned.
    if (!filecheck::MakeOwnFolder(QFileInfo(path).absolutePath(), &why))
        return false;
    QFile file(path);
    // Created owner-only from the start: the secrets never sit in a readable file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QFileInfo::exists(path);
    // The umask may have taken the owner's own bits: 0600 whatever it is.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray text = Template();
    // A short write returns false.
    const bool ok = file.write(text) == text.size();
    file.close();
    return ok;
}

// EnsureFile's result is ignored because Read treats a missing file as empty settings. Read's
// problems are dropped here, since Load reports them.
Snapshot::Snapshot()
{
    EnsureFile();
    ReadResult r = Read(FilePath());
    values = std::move(r.values);
    withheld = std::move(r.withheld);
    withheldKeys = std::move(r.withheldKeys);
}

// A value of blanks only counts as unset, as it does in Read.
QString Snapshot::Value(const char *key) const
{
    const QString text = values.value(QLatin1String(key));
    if (text.trimmed().isEmpty())
        return DefaultFor(QLatin1String(key));
    return text;
}

// Reaches its result by looking the key up in kNumbers, parsing the value and falling back to the
// default when the value is not a number in range. A key missing from kNumbers gets its default
// parsed, and 0 when it has none. For example, RedirectPort=70000 gives 8880.
qint64 Snapshot::Number(const char *key) const
{
    const QString fallback = DefaultFor(QLatin1String(key));
    for (const NumberRange &n : kNumbers) {
        if (qstrcmp(n.key, key) != 0)
            continue;
        bool ok = false;
        const qint64 v = Value(key).trimmed().toLongLong(&ok);
        return ok && v >= n.low && v <= n.high ? v : fallback.toLongLong();
    }
    return fallback.toLongLong();
}

// Empty for a secret that was blank or that the file's mode did not touch.
QString Snapshot::SecretWithheld(const char *key) const
{
    return withheldKeys.contains(QLatin1String(key)) ? withheld : QString();
}

// Each call builds a new Snapshot, which creates the file when missing and reads it in full; a
// caller that needs several keys should hold one Snapshot.
QString Value(const char *key) { return Snapshot().Value(key); }
qint64 Number(const char *key) { return Snapshot().Number(key); }
QString LanPassword() { return Value(LanSharePassword); }
QString SecretWithheld(const char *key) { return Snapshot().SecretWithheld(key); }
QString ApplicationKey() { return Value(CloudAppKey); }
QString ApplicationSecret() { return Value(CloudSecret); }
QString StorePage() { return Value(StorePageAddress); }
QString AuthUrl() { return Value(CloudAuthUrl); }
QString TokenUrl() { return Value(CloudTokenUrl); }
QString CalendarBaseUrl() { return Value(CloudCalendarUrl); }
QString RevokeUrl() { return Value(CloudRevokeUrl); }

// The range check in Number keeps the value within 0 to 65535, so the cast to int loses nothing.
int RedirectPort() { return int(Number(CloudRedirectPort)); }

}   // namespace installsettings
