/*
 * Feeds one input to the settings parser, then writes it as the settings file and loads it and
 * every key's value as the program does.
 */
#include "fuzz/FuzzSettings.h"

#include "platform/InstallSettings.h"

#include <QDir>
#include <QFile>

namespace fuzzsettings {

void Run(const QString &dir, const QByteArray &input)
{
    QHash<QString, QString> values;
    QString error;
    // The parse result is discarded; only the run over the raw bytes matters.
    installsettings::Parse(input, &values, &error);
    const QString path = QDir(dir).filePath(QStringLiteral("larkdex.conf"));
    {
        QFile f(path);
        // The file is created readable and writable by its owner only.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            f.write(input);
    }
    installsettings::SetFilePath(path);
    installsettings::Load();
    // Each value is read and discarded.
    for (const char *key : {installsettings::LanSharePassword, installsettings::CloudAppKey, installsettings::CloudSecret,
                            installsettings::CloudAuthUrl, installsettings::CloudTokenUrl, installsettings::CloudCalendarUrl,
                            installsettings::StorePageAddress})
        installsettings::Value(key);
    installsettings::RedirectPort();
}

}   // namespace fuzzsettings
