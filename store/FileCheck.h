#pragma once
// Looks at a path before anything reads it: table files, style files and the settings file
// must be regular files reached without a symbolic link. A FIFO, a device, a socket or a
// folder is refused without being opened (opening a FIFO for reading waits for a writer).

#include <QByteArray>
#include <QString>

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

// The path in the form messages show it, in double quotes.
QString Quoted(const QString &path);

} // namespace filecheck
