#include "app/Styles.h"

#include "store/FileCheck.h"

#include <QApplication>
#include <QFont>
#include <QWidget>
#include <QFileInfo>
#include <QStringDecoder>


namespace styles {

const QStringList &Names()
{
    static const QStringList names{
        "Air",          "Amakrits",       "AquaGraphite",       "Blend",          "Dark",
        "BlackLarge",   "BlueLarge",      "GreenLarge",         "GoldenGraphite", "Copper",
        "MaterialOxfordBlue", "Light",    "BeigeGreen",         "MaterialOxfordBlueSE", "Win10ModernGreen",
        "RubyGraphite", "GrayGraphite",   "CoralCrystal",       "CoralDark",      "EmeraldCrystal",
        "EmeraldDark",  "Diamond",        "Jet",                "Radiant",        "Sterling",
        "Vapor",        "Transparent",    "Blue",               "Gray",           "Green",
        "Purple",       "Modern",         "Calypso",            "PuertoRico",     "Stellar",
        "WedgewoodLight",
    };
    return names;
}

bool IsFileName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

void SetApplicationSheet(const QString &sheet)
{
    if (qApp->styleSheet() == sheet)
        return;
    // Qt leaves the letter size of the old sheet on the inner edits of spin and combo boxes
    // when the new sheet sets none: the old sheet goes first and every widget takes the font
    // it has without a sheet (a font the program set stays), then the new sheet comes.
    if (!qApp->styleSheet().isEmpty()) {
        qApp->setStyleSheet(QString());
        const QWidgetList all = QApplication::allWidgets();
        for (QWidget *w : all) {
            if (!w->testAttribute(Qt::WA_SetFont))
                w->setFont(QFont());
        }
    }
    qApp->setStyleSheet(sheet);
}

Outcome ApplyFile(const QString &folder, const QString &name, QString *why)
{
    if (!IsFileName(name))
        return Outcome::NoFile;
    const QString path = folder + name;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Outcome::NoFile;
    QByteArray bytes;
    QString problem;
    if (filecheck::ReadRegular(path, MaxFileSize, &bytes, &problem)) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString sheet = utf8.decode(bytes);
        if (utf8.hasError() || bytes.contains('\0')) {
            problem = QStringLiteral("it is not text");
        } else {
            SetApplicationSheet(sheet);
            return Outcome::Applied;
        }
    }
    if (why)
        *why = QStringLiteral("The style file \"%1\" was not applied: %2.").arg(name, problem);
    return Outcome::Refused;
}

} // namespace styles
