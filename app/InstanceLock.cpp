#include "app/InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString RuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime;
    // No runtime folder of the session: the temporary folder, with the user in the name.
    return QDir::tempPath();
}

} // namespace

QString TInstanceLock::LockFileFor(const QString &dataFolder)
{
    QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir(dataFolder).absolutePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return RuntimeFolder() + QStringLiteral("/larkdex-%1-%2.lock").arg(::getuid()).arg(QString::fromLatin1(hash.left(32)));
}

TInstanceLock::TInstanceLock(const QString &dataFolder) : path(LockFileFor(dataFolder))
{
    const QByteArray name = QFile::encodeName(path);
    // A lock file removed by the copy that held it, between our open and our lock, is
    // not the lock any more: open again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            problem = QStringLiteral("The lock file %1 cannot be opened: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            if (errno == EWOULDBLOCK)
                inUse = true;
            else
                problem = QStringLiteral("The lock file %1 cannot be locked: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            fd = -1;
            return;
        }
        struct stat held = {}, named = {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return;
        ::close(fd);
        fd = -1;
    }
    problem = QStringLiteral("The lock file %1 keeps being replaced.").arg(path);
}

TInstanceLock::~TInstanceLock()
{
    if (fd < 0)
        return;
    // Removed while still held, so no other copy can take the old file for the lock.
    ::unlink(QFile::encodeName(path).constData());
    ::close(fd);
}
