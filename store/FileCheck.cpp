#include "store/FileCheck.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filecheck {
namespace {

Kind kindOfMode(mode_t m)
{
    if (S_ISREG(m))
        return Kind::Regular;
    if (S_ISLNK(m))
        return Kind::SymLink;
    if (S_ISDIR(m))
        return Kind::Directory;
    if (S_ISFIFO(m))
        return Kind::Fifo;
    if (S_ISSOCK(m))
        return Kind::Socket;
    if (S_ISCHR(m) || S_ISBLK(m))
        return Kind::Device;
    return Kind::Other;
}

QString words(Kind k)
{
    switch (k) {
    case Kind::Regular: return {};
    case Kind::Missing: return QStringLiteral("the file does not exist");
    case Kind::SymLink: return QStringLiteral("it is a symbolic link, and links are not followed: put the file itself there");
    case Kind::Directory: return QStringLiteral("it is a folder, not a file");
    case Kind::Fifo: return QStringLiteral("it is a named pipe (FIFO), not a file");
    case Kind::Socket: return QStringLiteral("it is a socket, not a file");
    case Kind::Device: return QStringLiteral("it is a device, not a file");
    case Kind::Unreadable: return QStringLiteral("it cannot be looked at (no permission on its folder)");
    case Kind::Other: break;
    }
    return QStringLiteral("it is not a regular file");
}

} // namespace

Kind KindOf(const QString &path)
{
    struct stat st {};
    if (path.isEmpty())
        return Kind::Missing;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? Kind::Missing : Kind::Unreadable;
    return kindOfMode(st.st_mode);
}

QString Problem(const QString &path) { return words(KindOf(path)); }

bool ReadRegular(const QString &path, qint64 maxSize, QByteArray *out, QString *why)
{
    out->clear();
    const QString before = Problem(path);
    if (!before.isEmpty()) {
        *why = before;
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? words(Kind::SymLink)
                              : QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        *why = words(kindOfMode(st.st_mode));   // swapped since the look
        ok = false;
    } else if (ok && st.st_size > maxSize) {
        *why = QStringLiteral("it is too large (%1 bytes; at most %2 are read)").arg(st.st_size).arg(maxSize);
        ok = false;
    }
    while (ok) {
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (out->size() + n > maxSize) {
            *why = QStringLiteral("it is too large (at most %1 bytes are read)").arg(maxSize);
            ok = false;
            break;
        }
        out->append(buf, qsizetype(n));
    }
    ::close(fd);
    if (!ok)
        out->clear();
    return ok;
}

QString Quoted(const QString &path) { return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)); }

} // namespace filecheck
