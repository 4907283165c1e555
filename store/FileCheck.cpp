/*
 * Classifies paths with lstat or stat and turns each kind into the plain-words reason that
 * messages use, where an empty text means a regular file. kindAt feeds KindOf and TargetKindOf;
 * noun and words phrase their results; Problem, PickedProblem and FolderProblem combine them.
 * ReadRegular and OpenPicked both go through openRegular, which checks the path, opens it without
 * blocking and then checks the opened descriptor again. MakeOwnFolder climbs to the first existing
 * folder before making each missing one below it.
 */
#include "store/FileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filecheck {
namespace {

// Maps a stat mode to a Kind. The link test only matters for lstat results, because stat and fstat
// describe the target rather than a link. Character and block devices share Device, and anything
// unmatched is Other.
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

// What a special file is, as a noun: "a named pipe (FIFO)".
QString noun(Kind k)
{
    switch (k) {
    case Kind::Regular:
        return QStringLiteral("a file");
    case Kind::Directory:
        return QStringLiteral("a folder");
    case Kind::Fifo:
        return QStringLiteral("a named pipe (FIFO)");
    case Kind::Socket:
        return QStringLiteral("a socket");
    case Kind::Device:
        return QStringLiteral("a device");
    case Kind::SymLink:
        return QStringLiteral("a symbolic link");
    case Kind::Missing:
        return QStringLiteral("nothing that exists");
    // Unreadable and Other have no noun of their own, so they fall through to the generic "a
    // special file".
    case Kind::Unreadable:
    case Kind::Other:
        break;
    }
    return QStringLiteral("a special file");
}

// Returns an empty text only for Regular, which callers read as no problem. Directory, Fifo,
// Socket and Device reach the default, so Fifo becomes "it is a named pipe (FIFO), not a file".
QString words(Kind k)
{
    switch (k) {
    case Kind::Regular:
        return {};
    case Kind::Missing:
        return QStringLiteral("the file does not exist");
    case Kind::SymLink:
        return QStringLiteral("it is a symbolic link, and links are not followed: put the file itself there");
    case Kind::Unreadable:
        return QStringLiteral("it cannot be looked at (no permission on its folder)");
    case Kind::Other:
        return QStringLiteral("it is not a regular file");
    default:
        break;
    }
    return QStringLiteral("it is %1, not a file").arg(noun(k));
}

// What lstat (a link as such) or stat (a link followed) says the path is.
Kind kindAt(const QString &path, bool followLink)
{
    struct stat st {};
    // An empty path is reported as missing without making a system call.
    if (path.isEmpty())
        return Kind::Missing;
    const QByteArray name = QFile::encodeName(path);
    if ((followLink ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? Kind::Missing : Kind::Unreadable;
    return kindOfMode(st.st_mode);
}

// Opens a file for reading after a look at the path, without waiting (opening a FIFO would wait
// for a writer), and looks again at what was opened (the path may have been swapped since):
// the descriptor of a regular file, or -1 with *why set.
int openRegular(const QString &path, bool followLink, struct stat *st, QString *why)
{
    // The look before opening follows the caller's rule: PickedProblem allows a link to a regular
    // file, and Problem allows no link at all. A FIFO is refused here, before open is tried.
    if (const QString problem = followLink ? PickedProblem(path) : Problem(path); !problem.isEmpty()) {
        *why = problem;
        return -1;
    }
    // O_NONBLOCK keeps open from waiting if the path turned into a FIFO after the look. O_NOFOLLOW
    // makes open fail with ELOOP if the path turned into a link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    // Under O_NOFOLLOW, ELOOP means the last part of the path is a link, so the link message is
    // given instead of the system's words.
    if (fd < 0) {
        *why = !followLink && errno == ELOOP ? words(Kind::SymLink) : QStringLiteral("it cannot be read (%1)").arg(ErrnoText());
        return -1;
    }
    *st = {};
    // fstat checks what was actually opened. If fstat itself fails, st stays zeroed, and mode 0
    // maps to Other, giving "it is not a regular file".
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        *why = words(kindOfMode(st->st_mode));
        ::close(fd);
        return -1;
    }
    // Blocking is switched back on for the reads that follow. If F_GETFL fails, the descriptor
    // stays non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}   // namespace

Kind KindOf(const QString &path) { return kindAt(path, false); }

QString Problem(const QString &path) { return words(KindOf(path)); }

// Clears out on every failure, so a caller never sees part of a file.
bool ReadRegular(const QString &path, qint64 maxSize, QByteArray *out, QString *why)
{
    out->clear();
    struct stat st {};
    const int fd = openRegular(path, false, &st, why);
    if (fd < 0)
        return false;
    bool ok = true;
    // The fstat size is only a first check. The loop checks the size again because the file may
    // grow while it is being read.
    if (st.st_size > maxSize) {
        *why = QStringLiteral("it is too large (%1 bytes; at most %2 are read)").arg(st.st_size).arg(maxSize);
        ok = false;
    }
    while (ok) {
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = QStringLiteral("it cannot be read (%1)").arg(ErrnoText());
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Fails as soon as the bytes would pass maxSize. For example, with maxSize 100 and 80
        // bytes already read, a further 30-byte read fails rather than being cut short.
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

Kind TargetKindOf(const QString &path) { return kindAt(path, true); }

// A path that is not a link is judged as it is, and a link is judged by its target. A dangling
// link gives "it is a symbolic link to nothing that exists, not a file".
QString PickedProblem(const QString &path)
{
    const Kind self = KindOf(path);
    if (self != Kind::SymLink)
        return words(self);
    const Kind target = TargetKindOf(path);
    if (target == Kind::Regular)
        return {};
    if (target == Kind::Unreadable)
        return words(target);
    return QStringLiteral("it is a symbolic link to %1, not a file").arg(noun(target));
}

bool OpenPicked(const QString &path, QFile *file, QString *why)
{
    struct stat st {};
    const int fd = openRegular(path, true, &st, why);
    if (fd < 0)
        return false;
    // On success the QFile owns the descriptor and closes it. If the handover fails, the
    // descriptor is closed here instead.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *why = QStringLiteral("it cannot be read (%1)").arg(file->errorString());
        ::close(fd);
        return false;
    }
    return true;
}

QString FolderProblem(const QString &path)
{
    const Kind self = KindOf(path);
    const Kind target = self == Kind::SymLink ? TargetKindOf(path) : self;
    if (target == Kind::Directory)
        return {};
    // Only a missing path itself gives "it does not exist". A link to nothing goes on to the link
    // message and is shown with its target text.
    if (self == Kind::Missing)
        return QStringLiteral("it does not exist");
    if (target == Kind::Unreadable)
        return words(target);
    if (self == Kind::SymLink)
        return QStringLiteral("it is a symbolic link to %1 (%2), not a folder")
            .arg(noun(target), Quoted(QFile::symLinkTarget(path)));
    return QStringLiteral("it is %1, not a folder").arg(noun(target));
}

bool MakeOwnFolder(const QString &path, QString *why)
{
    // The path is made absolute and cleaned first, so the chain of parents ends at the root, whose
    // parent is itself; that stops the recursion at 263.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (FolderProblem(absolute).isEmpty())
        return true;
    // Something that exists but is not a folder is refused, never replaced.
    if (KindOf(absolute) != Kind::Missing) {
        *why = FolderProblem(absolute);
        return false;
    }
    const QString parent = QFileInfo(absolute).path();
    // Parents are made first, so the deepest folder is made last, and each one is owner-only.
    if (parent != absolute && !MakeOwnFolder(parent, why))
        return false;
    const QByteArray name = QFile::encodeName(absolute);
    if (::mkdir(name.constData(), 0700) == 0) {
        // The umask may have taken the owner's own bits too: 0700 whatever it is.
        if (::chmod(name.constData(), 0700) != 0) {
            *why = QStringLiteral("it cannot be made owner-only (%1)").arg(ErrnoText());
            return false;
        }
    } else if (errno != EEXIST) {
        *why = QStringLiteral("it cannot be made (%1)").arg(ErrnoText());
        return false;
    }
    // Checks again after making, because what now stands at the path may be a link or some other
    // kind of entry.
    if (const QString problem = FolderProblem(absolute); !problem.isEmpty()) {
        *why = problem;
        return false;
    }
    return true;
}

QStringList RemoveLeftovers(const QString &folder, const QList<QRegularExpression> &patterns)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool match = false;
        for (const QRegularExpression &p : patterns)
            match = match || p.match(name).hasMatch();
        if (!match)
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        // lstat sees a link as a link, so links are skipped. Only regular files owned by the
        // effective user are removed, and a failed unlink leaves the name out of the returned
        // list.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlink(path.constData()) == 0)
            removed << name;
    }
    return removed;
}

QString Quoted(const QString &path) { return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)); }

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Removes every file still listed; a failure to remove one is ignored.
TRemoveAtEnd::~TRemoveAtEnd()
{
    for (const QString &f : std::as_const(files))
        QFile::remove(f);
}

}   // namespace filecheck
