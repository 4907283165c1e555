#include "app/Styles.h"

#include "store/FileCheck.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QStringDecoder>
#include <QWidget>

namespace styles {

const QStringList &Names()
{
    static const QStringList names{
        "Air",
        "Amakrits",
        "AquaGraphite",
        "Blend",
        "Dark",
        "BlackLarge",
        "BlueLarge",
        "GreenLarge",
        "GoldenGraphite",
        "Copper",
        "MaterialOxfordBlue",
        "Light",
        "BeigeGreen",
        "MaterialOxfordBlueSE",
        "Win10ModernGreen",
        "RubyGraphite",
        "GrayGraphite",
        "CoralCrystal",
        "CoralDark",
        "EmeraldCrystal",
        "EmeraldDark",
        "Diamond",
        "Jet",
        "Radiant",
        "Sterling",
        "Vapor",
        "Transparent",
        "Blue",
        "Gray",
        "Green",
        "Purple",
        "Modern",
        "Calypso",
        "PuertoRico",
        "Stellar",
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

QStringList NamedFiles(const QString &sheet)
{
    QStringList out;
    const qsizetype n = sheet.size();
    qsizetype i = 0;
    while (i < n) {
        if (sheet[i] == QLatin1Char('/') && i + 1 < n && sheet[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sheet.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (sheet[i] == QLatin1Char('"') || sheet[i] == QLatin1Char('\'')) {
            // A quoted text other than a url's: skipped whole (it may hold "url(" as text).
            const QChar quote = sheet[i];
            for (++i; i < n && sheet[i] != quote; ++i)
                if (sheet[i] == QLatin1Char('\\'))
                    ++i;
            ++i;
            continue;
        }
        if (QStringView(sheet).mid(i, 4).compare(QLatin1String("url("), Qt::CaseInsensitive) != 0) {
            ++i;
            continue;
        }
        i += 4;
        while (i < n && sheet[i].isSpace())
            ++i;
        QString name;
        const QChar quote = i < n ? sheet[i] : QChar();
        const bool quoted = quote == QLatin1Char('"') || quote == QLatin1Char('\'');
        if (quoted)
            ++i;
        for (; i < n; ++i) {
            const QChar c = sheet[i];
            if (quoted ? c == quote : c == QLatin1Char(')'))
                break;
            if (c == QLatin1Char('\\') && i + 1 < n)
                ++i;
            name += sheet[i];
        }
        name = name.trimmed();
        // Resources are part of the program, not files.
        if (!name.isEmpty() && !name.startsWith(QLatin1Char(':')) && !name.startsWith(QLatin1String("qrc:")))
            out << QDir::current().absoluteFilePath(name);
    }
    return out;
}

namespace {

// Why the sheet cannot be applied because of a file it names (one that would hold the
// program when read); empty when every file it names is a regular file or is not there.
QString NamedFileProblem(const QString &sheet)
{
    for (const QString &path : NamedFiles(sheet)) {
        const filecheck::Kind target = filecheck::TargetKindOf(path);
        if (target == filecheck::Kind::Missing || target == filecheck::Kind::Regular || target == filecheck::Kind::Unreadable)
            continue;   // nothing there to wait on: the sheet shows no picture for it
        QString problem = filecheck::PickedProblem(path);
        if (problem.startsWith(QLatin1String("it ")))
            problem = problem.mid(3);
        return QStringLiteral("the file %1 it names %2").arg(filecheck::Quoted(path), problem);
    }
    return {};
}

}   // namespace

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
        } else if (const QString named = NamedFileProblem(sheet); !named.isEmpty()) {
            // Qt reads what the sheet names while it applies it, before any window shows.
            problem = named;
        } else {
            SetApplicationSheet(sheet);
            return Outcome::Applied;
        }
    }
    if (why)
        *why = QStringLiteral("The style file \"%1\" was not applied: %2.").arg(name, problem);
    return Outcome::Refused;
}

}   // namespace styles
