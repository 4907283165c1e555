/*
 * Wraps libzip for both directions. ZipWriter creates an empty owner-only file first, lets libzip
 * take it over, adds whole files with the fastest deflate level, and writes the archive only in
 * Close. ZipReader opens an archive with consistency checks and reads every member's directory
 * entry into a list up front. Extract then streams one member to a new owner-only file, checked
 * against both that entry and the caller's cap. Each class keeps its libzip handle in a private
 * Impl, and every failure is thrown as a ZipError whose text is in words.
 */
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

QString Native(const QString &path) { return QDir::toNativeSeparators(path); }

QString LibzipError(zip_t *za) { return QString::fromUtf8(zip_strerror(za)); }

// Opens an archive; the reason in words when it cannot be opened.
zip_t *OpenArchive(const QString &path, int flags, QString &why)
{
    // zip_open reports a failure as a bare code in err, since no handle exists yet; a temporary
    // zip_error_t turns that code into text.
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), flags, &err);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
    }
    return za;
}

}   // namespace

// ---- writer ----------------------------------------------------------------------

struct ZipWriter::Impl {
    zip_t *za = nullptr;
    QString path;
};

ZipWriter::ZipWriter(const QString &path) : d(new Impl)
{
    d->path = path;
    QString why;
    // Made owner-only from the start: libzip keeps the mode of the file it writes over.
    const QByteArray name = QFile::encodeName(path);
    // ENOENT only means there was nothing to remove; any other failure is kept in why, so no
    // create is tried and the constructor throws.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        why = QString::fromLocal8Bit(std::strerror(errno));
    // O_EXCL with O_NOFOLLOW makes the create fail if a file or link appears at the name after the
    // unlink, instead of writing through it.
    const int fd = why.isEmpty() ? ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd < 0 && why.isEmpty())
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) {
        ::close(fd);
        // The file now exists and is empty, so libzip is told to create or truncate it rather than
        // read it as an archive.
        d->za = OpenArchive(path, ZIP_CREATE | ZIP_TRUNCATE, why);
    }
    if (!d->za) {
        // A constructor that throws runs no destructor, so Impl is freed here.
        delete d;
        throw ZipError(QStringLiteral("The archive \"%1\" cannot be made: %2").arg(Native(path), why));
    }
}

ZipWriter::~ZipWriter()
{
    // Close nulls za whether it succeeds or fails, so this only abandons an archive that was never
    // closed; zip_discard writes none of the changes.
    if (d->za)
        zip_discard(d->za);
    delete d;
}

void ZipWriter::AddFile(const QString &filePath, const QString &memberName)
{
    zip_source_t *src = zip_source_file(d->za, QFile::encodeName(filePath).constData(), 0, -1);
    if (!src)
        throw ZipError(QStringLiteral("\"%1\" cannot be added to the archive: %2").arg(Native(filePath), LibzipError(d->za)));
    // ZIP_FL_OVERWRITE replaces an earlier member of the same name instead of failing.
    const zip_int64_t index = zip_file_add(d->za, memberName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // libzip takes over the source only when the add succeeds, so a failed add must free it
        // here.
        zip_source_free(src);
        throw ZipError(QStringLiteral("\"%1\" cannot be added to the archive: %2").arg(Native(filePath), LibzipError(d->za)));
    }
    // Pictures hardly shrink: the fastest level loses little and saves much time.
    if (zip_set_file_compression(d->za, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0)
        throw ZipError(QStringLiteral("The archive \"%1\": %2").arg(Native(d->path), LibzipError(d->za)));
}

void ZipWriter::Close()
{
    // zip_close is where the archive is actually written; on failure the handle is discarded and
    // nulled so the destructor does not discard it again.
    if (zip_close(d->za) != 0) {
        const QString why = LibzipError(d->za);
        zip_discard(d->za);
        d->za = nullptr;
        throw ZipError(QStringLiteral("The archive \"%1\" cannot be written: %2").arg(Native(d->path), why));
    }
    d->za = nullptr;
}

// ---- reader ----------------------------------------------------------------------

struct ZipReader::Impl {
    zip_t *za = nullptr;
    QList<ZipMember> members;
};

ZipReader::ZipReader(const QString &p) : d(new Impl), path(p)
{
    QString why;
    // ZIP_CHECKCONS has libzip check the archive's directory for consistency when it opens it.
    d->za = OpenArchive(path, ZIP_RDONLY | ZIP_CHECKCONS, why);
    if (!d->za) {
        delete d;
        throw ZipError(QStringLiteral("\"%1\" is not a readable ZIP archive: %2").arg(Native(path), why));
    }
    const zip_int64_t n = zip_get_num_entries(d->za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(d->za, zip_uint64_t(i), 0, &st) != 0) {
            const QString why = LibzipError(d->za);
            zip_discard(d->za);
            delete d;
            throw ZipError(QStringLiteral("\"%1\": member %2 cannot be read: %3").arg(Native(path)).arg(i + 1).arg(why));
        }
        ZipMember m;
        m.name = QString::fromUtf8(st.name ? st.name : "");
        // A size the directory does not give becomes -1, which Extract always refuses.
        m.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
        m.deflated = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE;
        m.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
        m.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // On Unix the mode sits in the upper 16 bits of the external attributes; the file-type
        // bits are compared with the symlink type.
        if (zip_file_get_external_attributes(d->za, zip_uint64_t(i), 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX)
            m.link = ((attributes >> 16) & S_IFMT) == S_IFLNK;
        d->members << m;
    }
}

ZipReader::~ZipReader()
{
    zip_discard(d->za);
    delete d;
}

QList<ZipMember> ZipReader::Members() const { return d->members; }

void ZipReader::Extract(const QString &name, const QString &target, qint64 maxBytes)
{
    // There is no break, so with duplicate names the last matching member is taken.
    qint64 index = -1;
    for (qsizetype i = 0; i < d->members.size(); ++i)
        if (d->members[i].name == name)
            index = i;
    if (index < 0)
        throw ZipError(QStringLiteral("\"%1\" holds no member \"%2\"").arg(Native(path), name));
    const ZipMember &m = d->members[index];
    // The message gives the cap in MiB: a maxBytes of 67108864 shifted right by 20 reads as 64.
    if (m.size < 0 || m.size > maxBytes)
        throw ZipError(QStringLiteral("\"%1\": the member \"%2\" is larger than the %3 MiB taken")
                           .arg(Native(path), name)
                           .arg(maxBytes >> 20));
    zip_file_t *zf = zip_fopen_index(d->za, zip_uint64_t(index), 0);
    if (!zf)
        throw ZipError(
            QStringLiteral("\"%1\": the member \"%2\" cannot be read: %3").arg(Native(path), name, LibzipError(d->za)));
    QFile out(target);
    // Any old file is removed so that NewOnly can create a new one with owner-only permissions;
    // NewOnly fails if something takes the name in between.
    QFile::remove(target);
    QString failure;
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        failure = QStringLiteral("\"%1\" cannot be written: %2").arg(Native(target), out.errorString());
    } else {
        // The member is read in 1 MiB chunks until zip_fread returns 0.
        QByteArray buf(1 << 20, '\0');
        qint64 total = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(zf, buf.data(), zip_uint64_t(buf.size()));
            if (got < 0) {
                failure = QStringLiteral("\"%1\": the member \"%2\" is damaged: %3")
                              .arg(Native(path), name, QString::fromUtf8(zip_file_strerror(zf)));
                break;
            }
            if (got == 0)
                break;
            total += got;
            // The running total is checked before each write, so no more than the directory size
            // or maxBytes ever reaches the target.
            if (total > m.size || total > maxBytes) {
                failure = QStringLiteral("\"%1\": the member \"%2\" holds more than its directory says").arg(Native(path), name);
                break;
            }
            if (out.write(buf.constData(), got) != got) {
                failure = QStringLiteral("\"%1\" cannot be written: %2").arg(Native(target), out.errorString());
                break;
            }
        }
        // Ending early is refused as well; the byte count must match the directory size exactly.
        if (failure.isEmpty() && total != m.size)
            failure = QStringLiteral("\"%1\": the member \"%2\" is shorter than its directory says").arg(Native(path), name);
        out.close();
    }
    zip_fclose(zf);
    if (!failure.isEmpty()) {
        // On any failure the partial target is removed, so nothing stays behind.
        QFile::remove(target);
        throw ZipError(failure);
    }
}
