#include "app/Styles.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Reads a regular file without following a symbolic link and without waiting on a pipe.
bool ReadStyleFile(const QString &path, QByteArray *out, QString *why)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? QStringLiteral("it is a symbolic link, which is not followed")
                              : QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct ::stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        *why = QStringLiteral("it cannot be read");
    else if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("it is not a regular file");
        ok = false;
    } else if (st.st_size > MaxFileSize) {
        *why = QStringLiteral("it is larger than 1 MB");
        ok = false;
    }
    if (ok) {
        out->resize(static_cast<qsizetype>(MaxFileSize) + 1);
        qsizetype got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, out->data() + got, static_cast<size_t>(out->size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *why = QStringLiteral("it cannot be read");
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += n;
            if (got > MaxFileSize) {
                *why = QStringLiteral("it is larger than 1 MB");
                ok = false;
                break;
            }
        }
        out->resize(got);
    }
    ::close(fd);
    return ok;
}

} // namespace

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
    if (ReadStyleFile(path, &bytes, &problem)) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString sheet = utf8.decode(bytes);
        if (utf8.hasError() || bytes.contains('\0')) {
            problem = QStringLiteral("it is not text");
        } else {
            if (qApp->styleSheet() != sheet)
                qApp->setStyleSheet(sheet);
            return Outcome::Applied;
        }
    }
    if (why)
        *why = QStringLiteral("The style file \"%1\" was not applied: %2.").arg(name, problem);
    return Outcome::Refused;
}

} // namespace styles
