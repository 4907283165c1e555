#include "app/InstanceLock.h"

#include "store/FileCheck.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Stands in for the folder's own lock only while someone who cannot write to the folder
// holds that one; made owner-only, so that no such user can open it.
const char *const kSideLock = ".larkdex-lock";

bool TryLock(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// The processes that hold a flock on the file (dev, ino), from the kernel's lock list; a
// holder whose process number is not known here (another namespace) is given as 0.
QList<long> FlockHolders(dev_t dev, ino_t ino)
{
    QList<long> out;
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return {0};
    const QString wanted = QStringLiteral("%1:%2:%3")
                               .arg(major(dev), 2, 16, QLatin1Char('0'))
                               .arg(minor(dev), 2, 16, QLatin1Char('0'))
                               .arg(quint64(ino));
    for (const QByteArray &line : list.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131074 0 EOF"; "1: -> FLOCK ..." waits.
        const QStringList f = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 6 || f[1] != QLatin1String("FLOCK") || f[5].compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        out << f[4].toLong();
    }
    return out;
}

// Whether the process can write to the folder, by its file-system ids and capabilities; true
// when that cannot be told.
bool CanWrite(long pid, const struct stat &folder)
{
    if (pid <= 0)
        return true;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    long uid = -1, gid = -1;
    QList<long> groups;
    bool overrides = false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f[0] == "Uid:")
            uid = f[4].toLong();   // the file-system id
        else if (f.size() >= 5 && f[0] == "Gid:")
            gid = f[4].toLong();
        else if (f[0] == "Groups:")
            for (int i = 1; i < f.size(); ++i)
                groups << f[i].toLong();
        else if (f.size() >= 2 && f[0] == "CapEff:")
            overrides = (f[1].toULongLong(nullptr, 16) & 0x2) != 0;   // CAP_DAC_OVERRIDE
    }
    if (uid < 0 || gid < 0)
        return true;
    if (uid == 0 || overrides)
        return true;
    if (uid == long(folder.st_uid))
        return (folder.st_mode & S_IWUSR) != 0;
    if (gid == long(folder.st_gid) || groups.contains(long(folder.st_gid)))
        return (folder.st_mode & S_IWGRP) != 0;
    return (folder.st_mode & S_IWOTH) != 0;
}

}   // namespace

TInstanceLock::TInstanceLock(const QString &dataFolder)
{
    const QString shown = QDir::toNativeSeparators(dataFolder);
    const int dir = ::open(QFile::encodeName(dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        problem = QStringLiteral("The data folder %1 cannot be locked: %2").arg(shown, filecheck::ErrnoText());
        return;
    }
    struct stat folder {};
    ::fstat(dir, &folder);
    const QByteArray side = QFile::encodeName(QDir(dataFolder).filePath(QLatin1String(kSideLock)));
    if (TryLock(dir)) {
        fd = dir;
        // A copy that took the side lock (while an onlooker held the folder) may still run.
        const int other = ::openat(dir, kSideLock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (other >= 0) {
            if (TryLock(other)) {
                ::unlinkat(dir, kSideLock, 0);   // left by a copy that ended: the folder's lock is enough
            } else {
                inUse = true;
                ::close(fd);
                fd = -1;
            }
            ::close(other);
        }
        return;
    }
    const int err = errno;
    ::close(dir);
    if (err != EWOULDBLOCK) {
        problem = QStringLiteral("The data folder %1 cannot be locked: %2").arg(shown, filecheck::ErrnoText(err));
        return;
    }
    // Held: by a copy that can write here, or only by someone who can look at the folder.
    const QList<long> holders = FlockHolders(folder.st_dev, folder.st_ino);
    bool writer = holders.isEmpty();
    for (long pid : holders)
        writer = writer || CanWrite(pid, folder);
    if (writer) {
        inUse = true;
        return;
    }
    // The side lock, which only those who can write here can make or open.
    for (int attempt = 0; attempt < 5; ++attempt) {
        fd = ::open(side.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            problem = QStringLiteral("The data folder %1 is locked by a program that cannot write to it, and the lock "
                                     "file %2 cannot be made: %3")
                          .arg(shown, filecheck::Quoted(QFile::decodeName(side)), filecheck::ErrnoText());
            return;
        }
        if (!TryLock(fd)) {
            inUse = errno == EWOULDBLOCK;
            if (!inUse)
                problem = QStringLiteral("The lock file %1 cannot be locked: %2")
                              .arg(filecheck::Quoted(QFile::decodeName(side)), filecheck::ErrnoText());
            ::close(fd);
            fd = -1;
            return;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(side.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            sideFile = QFile::decodeName(side);
            return;
        }
        // Removed by the copy that held it, between our open and our lock: open again.
        ::close(fd);
        fd = -1;
    }
    problem = QStringLiteral("The lock file %1 keeps being replaced.").arg(filecheck::Quoted(QFile::decodeName(side)));
}

TInstanceLock::~TInstanceLock()
{
    if (fd < 0)
        return;
    // Removed while still held, so no other copy can take the old file for the lock.
    if (!sideFile.isEmpty())
        ::unlink(QFile::encodeName(sideFile).constData());
    ::close(fd);
}
