#include "platform/InstallSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace installsettings {
namespace {

QString &OverridePath()
{
    static QString path;
    return path;
}

const char *const kDefaultAuthUrl = "https://accounts.google.com/o/oauth2/v2/auth";
const char *const kDefaultTokenUrl = "https://oauth2.googleapis.com/token";
const char *const kDefaultCalendarUrl = "https://www.googleapis.com/calendar/v3";
const char *const kDefaultRevokeUrl = "https://oauth2.googleapis.com/revoke";
const int kDefaultRedirectPort = 8880;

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
    return {};
}

QByteArray Template()
{
    return QByteArray(
        "; Larkdex Desk: settings of this installation.\n"
        "; Secrets have no built-in value: fill them in here and keep this file owner-only.\n"
        "; Put a value in double quotes when it holds a comma, a semicolon or outer blanks.\n"
        "\n"
        "[Lan]\n"
        "; Pairing password of LAN sharing, the same in every instance. Empty: sharing stays off.\n"
        "SharePassword=\n"
        "\n"
        "[Cloud]\n"
        "; Application key (client id) and secret of the cloud calendar.\n"
        "ApplicationKey=\n"
        "ApplicationSecret=\n"
        "; End points of the cloud calendar; empty means the address shown here.\n"
        "AuthUrl=") + kDefaultAuthUrl + "\n"
        "TokenUrl=" + kDefaultTokenUrl + "\n"
        "CalendarBaseUrl=" + kDefaultCalendarUrl + "\n"
        "RevokeUrl=" + kDefaultRevokeUrl + "\n"
        "; Loopback port the sign-in answer comes back to (0: any free port).\n"
        "RedirectPort=" + QByteArray::number(kDefaultRedirectPort) + "\n"
        "\n"
        "[Help]\n"
        "; Address of the store page opened from the help window.\n"
        "StorePageAddress=\n";
}

} // namespace

QString FilePath()
{
    if (!OverridePath().isEmpty())
        return OverridePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/larkdex.conf");
}

void SetFilePath(const QString &path) { OverridePath() = path; }

bool EnsureFile()
{
    const QString path = FilePath();
    if (QFileInfo::exists(path))
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // Created owner-only from the start: the secrets never sit in a readable file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QFileInfo::exists(path);
    const QByteArray text = Template();
    const bool ok = file.write(text) == text.size();
    file.close();
    return ok;
}

QString Value(const char *key)
{
    EnsureFile();
    const QSettings settings(FilePath(), QSettings::IniFormat);
    const QVariant v = settings.value(QLatin1String(key));
    // An unquoted value with commas reads back as a list.
    QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
    if (text.trimmed().isEmpty())
        return DefaultFor(QLatin1String(key));
    return text;
}

QString LanPassword() { return Value(LanSharePassword); }
QString ApplicationKey() { return Value(CloudAppKey); }
QString ApplicationSecret() { return Value(CloudSecret); }
QString StorePage() { return Value(StorePageAddress); }
QString AuthUrl() { return Value(CloudAuthUrl); }
QString TokenUrl() { return Value(CloudTokenUrl); }
QString CalendarBaseUrl() { return Value(CloudCalendarUrl); }
QString RevokeUrl() { return Value(CloudRevokeUrl); }

int RedirectPort()
{
    bool ok = false;
    const int port = Value(CloudRedirectPort).toInt(&ok);
    return ok && port >= 0 && port < 65536 ? port : kDefaultRedirectPort;
}

} // namespace installsettings
