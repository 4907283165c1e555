#pragma once
// Looks at a path before anything reads it: table files, style files and the settings file
// must be regular files reached without a symbolic link; a file the user picks (a picture, a
// letter body) or one a stored name gives may be reached through a link, but what it leads
// to must be a regular file. A FIFO, a device, a socket or a folder is refused without being
// opened (opening a FIFO for reading waits for a writer).

#include <QByteArray>
#include <cerrno>
#include <QList>
#include <QString>
#include <QStringList>

class QFile;
class QRegularExpression;

namespace filecheck {

enum class Kind { Missing, Regular, SymLink, Directory, Fifo, Socket, Device, Other, Unreadable };

// What the path itself is (lstat: a symbolic link is reported as such, not followed).
Kind KindOf(const QString &path);

// Why the path cannot be read as a file, in plain words ("it is a symbolic link, which is not
// followed", "it is a named pipe (FIFO), not a file", ...); empty when it is a regular file.
// A missing file gives "the file does not exist". Never opens the file.
QString Problem(const QString &path);

// Reads a whole regular file without following a symbolic link and without blocking:
// false with *why set (plain words, as Problem) when it is not one, cannot be read or is
// larger than maxSize bytes.
bool ReadRegular(const QString &path, qint64 maxSize, QByteArray *out, QString *why);

// What the path leads to, a symbolic link followed (a dangling link is Missing).
Kind TargetKindOf(const QString &path);

// Why a file the user picked, or one a stored name gives, cannot be read: links are followed,
// and the file they lead to must be a regular one ("it is a named pipe (FIFO), not a file",
// "it is a symbolic link to a device, not a file"); empty when it is a regular file. A
// missing file gives "the file does not exist". Never opens the file.
QString PickedProblem(const QString &path);

// Opens such a file for reading (links followed), never waiting: false with *why set (plain
// words, as PickedProblem) when it is not a regular file or cannot be opened.
bool OpenPicked(const QString &path, QFile *file, QString *why);

// Why the path cannot be used as a folder ("it is a symbolic link to a device ("/dev/zero"),
// not a folder"); empty when it is a folder or a link to one. A missing path gives "it does
// not exist".
QString FolderProblem(const QString &path);

// Makes the folder, and each missing folder above it, owner-only (0700) whatever the umask;
// true when it is there (a folder that was there keeps its mode). False with *why set.
bool MakeOwnFolder(const QString &path, QString *why);

// Removes the program's own leftovers from the folder (files a killed write or transfer left
// behind): each regular file owned by this user whose whole name matches one of the patterns;
// links, folders and others' files stay. One listing of the folder. Returns the names removed.
QStringList RemoveLeftovers(const QString &folder, const QList<QRegularExpression> &patterns);

// The path in the form messages show it, in double quotes.
QString Quoted(const QString &path);

// The system's words for an error number (by default the last call's).
QString ErrnoText(int error = errno);

// Removes the files added to it when it goes, however the scope ends; Keep takes one back.
class TRemoveAtEnd {
public:
    TRemoveAtEnd() = default;
    explicit TRemoveAtEnd(QStringList list) : files(std::move(list)) {}
    ~TRemoveAtEnd();
    TRemoveAtEnd(const TRemoveAtEnd &) = delete;
    TRemoveAtEnd &operator=(const TRemoveAtEnd &) = delete;
    void Add(const QString &file) { files << file; }
    void Keep(const QString &file) { files.removeAll(file); }

private:
    QStringList files;
};

}   // namespace filecheck
