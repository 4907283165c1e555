#pragma once
// ZIP archives over libzip: writing an archive of whole files (deflate), and reading one
// that came from outside, member by member, with limits.

#include <QList>
#include <QString>
#include <stdexcept>

class ZipError : public std::runtime_error {
public:
    explicit ZipError(const QString &msg) : std::runtime_error(msg.toStdString()), text(msg) {}
    QString text;
};

struct ZipMember {
    QString name;            // as stored, never used as a path
    qint64 size = 0;         // uncompressed, as the directory says
    bool deflated = false;   // deflate (otherwise stored, or another method)
    bool stored = false;
    bool encrypted = false;
    bool link = false;   // a symbolic link
};

// A new archive, written completely when Close succeeds (or the object goes; then
// without an error to report).
class ZipWriter {
public:
    explicit ZipWriter(const QString &path);   // replaces a file of that name; owner-only (0600)
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;
    void AddFile(const QString &filePath, const QString &memberName);   // deflate-compressed
    void Close();

private:
    struct Impl;
    Impl *d;
};

class ZipReader {
public:
    explicit ZipReader(const QString &path);   // checks the archive's directory
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;
    QList<ZipMember> Members() const;
    // Writes member `name` to `target` (a new file, owner-only). At most maxBytes are
    // written: a longer member, or one whose checksum fails, is refused and nothing stays.
    void Extract(const QString &name, const QString &target, qint64 maxBytes);

private:
    struct Impl;
    Impl *d;
    QString path;
};
