/*
 * Shows one picture scaled into the label, from a record's image, a record's stored bytes, a table
 * field or a file the user picked. Every path first calls Forget, then sets shown (what Repaint
 * draws, decoded no larger than DecodeBox) and src (where the picture came from). Full size and
 * PNG bytes arrive later: stored bytes are decoded by Picture only when asked, and a file's are
 * produced on a worker thread. The worker hands its result through the shared future loading;
 * Picture and StoredForm block on it, and the poll timer emits LoadedPictureReady once it is
 * ready. MarkStored then moves that result into full and stored and makes the source Record.
 */
#include "pages/PictureControl.h"

#include "platform/Dialogs.h"
#include "store/ClientTable.h"
#include "store/FileCheck.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

// PNG's quality maps to zlib's level: 80 is level 1, about a quarter of the default's time
// for nearly the same size.
constexpr int kFastPngQuality = 80;

// Reads the picture at most as large as box (keeping its shape); the reader's own reduced
// decode where the format has one (JPEG).
QImage ReadFitting(QImageReader &reader, const QSize &box)
{
    // The size is scaled only when the picture is larger than the box, keeping its shape;
    // expandedTo keeps a very thin picture at least one pixel wide, e.g. 4000x1000 into a
    // 1280x1280 box reads as 1280x320.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

}   // namespace

TPictureControl::TPictureControl(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(64, 64);
    // With the Ignored policy the pixmap's size does not drive the layout; resizeEvent rescales
    // shown to whatever size the layout gives.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

TPictureControl::~TPictureControl() = default;

QByteArray TPictureControl::EncodeStoredForm(const QImage &img)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "PNG");
    writer.setQuality(kFastPngQuality);
    if (!writer.write(img))
        return {};
    return png;
}

QSize TPictureControl::DecodeBox() const
{
    // Room for the control to grow to twice its size (and a fair size while it has none yet).
    const qreal dpr = devicePixelRatioF();
    // Example: a 200x150 control at ratio 1 gives max(200,320) by max(150,320), doubled, so a
    // 640x640 box.
    return QSize(qMax(width(), 320), qMax(height(), 320)) * 2 * dpr;
}

void TPictureControl::Forget()
{
    // Stopping the poll keeps an earlier file's load from signalling LoadedPictureReady for a
    // picture no longer shown; the worker holds its own promise, so dropping loading does not stop
    // it.
    if (poll)
        poll->stop();
    loading = {};
    loadedPath.clear();
    stored.clear();
    full = QImage();
    shown = QImage();
}

void TPictureControl::ShowRecordPicture(const QImage &picture)
{
    Forget();
    full = picture;
    shown = picture;
    src = picture.isNull() ? Source::Nothing : Source::Record;
    Repaint();
}

QString TPictureControl::Decode(const QByteArray &bytes)
{
    Forget();
    src = Source::Nothing;
    // Empty bytes leave src at Nothing and return no error, so the caller cannot tell them from a
    // shown picture except by src.
    if (!bytes.isEmpty()) {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf);
        shown = ReadFitting(reader, DecodeBox());
        if (shown.isNull()) {
            Repaint();
            return reader.errorString();
        }
        // The original bytes are kept only after a successful decode, so StoredForm returns them
        // unchanged instead of encoding the picture again.
        stored = bytes;
        src = Source::Record;
    }
    Repaint();
    return {};
}

void TPictureControl::ShowRecordPicture(const QByteArray &bytes, const QString &what)
{
    const QString error = Decode(bytes);
    if (!error.isEmpty())
        throw std::runtime_error(QStringLiteral("The picture %1cannot be shown: %2")
                                     .arg(what.isEmpty() ? QString() : what + QLatin1Char(' '), error)
                                     .toStdString());
}

bool TPictureControl::ShowFieldPicture(const TField &field, QRgb fill)
{
    QString error;
    try {
        // A field without a picture clears reported, so a bad picture met afterwards is reported
        // again.
        if (field.IsNull()) {
            ClearPicture(fill);
            reported.clear();
            return false;
        }
        const QString why = Decode(field.AsBytes());
        // An empty error with src not Record means the field held no bytes, reported below as "no
        // data".
        if (why.isEmpty() && src == Source::Record) {
            reported.clear();
            return true;
        }
        error = field
                    .UnreadablePicture(QStringLiteral("its stored bytes are not a picture (%1)")
                                           .arg(why.isEmpty() ? QStringLiteral("no data") : why))
                    .text;
    } catch (const TableError &e) {
        error = e.text;   // damaged or missing in the file
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    ClearPicture(fill);
    if (error != reported) {
        reported = error;
        // The error is captured by value and shown after the current event, so no box opens inside
        // the caller's handling of the record move.
        QTimer::singleShot(0, this, [error] { ShowErrorBox(error); });
    }
    return false;
}

void TPictureControl::LoadFromFile(const QString &path)
{
    // A named pipe or a device is refused before anything waits on it.
    QFile file;
    QString why;
    if (!filecheck::OpenPicked(path, &file, &why))
        throw std::runtime_error(QStringLiteral("The picture file %1 cannot be loaded: %2.").arg(path, why).toStdString());
    QImageReader reader(&file);
    const QImage preview = ReadFitting(reader, DecodeBox());
    // The preview is read before Forget, so a file that fails leaves the control's current picture
    // and state as they were.
    if (preview.isNull() || preview.width() == 0 || preview.height() == 0)
        throw std::runtime_error(
            QStringLiteral("The picture file %1 cannot be loaded: %2").arg(path, reader.errorString()).toStdString());
    file.close();
    Forget();
    shown = preview;
    src = Source::File;
    loadedPath = path;
    // The whole picture and its stored form, off the user-interface thread.
    auto promise = std::make_shared<std::promise<Loaded>>();
    loading = promise->get_future().share();
    QThreadPool::globalInstance()->start([promise, path] {
        Loaded out;
        QFile wholeFile;
        if (!filecheck::OpenPicked(path, &wholeFile, &out.error)) {
            promise->set_value(std::move(out));
            return;
        }
        QImageReader whole(&wholeFile);
        whole.setAutoTransform(true);
        out.full = whole.read();
        if (out.full.isNull())
            out.error = whole.errorString();
        else if ((out.png = EncodeStoredForm(out.full)).isEmpty())
            out.error = QStringLiteral("it cannot be stored");
        promise->set_value(std::move(out));
    });
    // The timer is made once and reused by later loads; the check every 15 ms runs on the
    // user-interface thread, so the signal is emitted there.
    if (!poll) {
        poll = new QTimer(this);
        poll->setInterval(15);
        connect(poll, &QTimer::timeout, this, [this] {
            if (!LoadedPictureDone())
                return;
            poll->stop();
            emit LoadedPictureReady();
        });
    }
    poll->start();
    Repaint();
}

bool TPictureControl::LoadedPictureDone() const
{
    // An invalid future means no file load is pending, which counts as done.
    return !loading.valid() || loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QByteArray TPictureControl::StoredForm() const
{
    // get blocks until the worker has set its value.
    if (src == Source::File && loading.valid()) {
        const Loaded &l = loading.get();
        if (!l.error.isEmpty())
            throw std::runtime_error(
                QStringLiteral("The picture file %1 cannot be loaded: %2").arg(loadedPath, l.error).toStdString());
        return l.png;
    }
    if (!stored.isEmpty())
        return stored;
    // Reached for a picture given as a QImage, which has no original bytes and is encoded now.
    return full.isNull() ? QByteArray() : EncodeStoredForm(full);
}

QImage TPictureControl::Picture() const
{
    if (src == Source::File && loading.valid()) {
        const Loaded &l = loading.get();
        // When the worker could not read the full picture, the preview stands in for it.
        return l.full.isNull() ? shown : l.full;
    }
    if (full.isNull() && !stored.isEmpty()) {
        QImage decoded;
        decoded.loadFromData(stored);
        // full is mutable, so this const getter decodes the stored bytes once and keeps the
        // result.
        full = decoded;
    }
    return full.isNull() ? shown : full;
}

void TPictureControl::ClearPicture(QRgb fill)
{
    Forget();
    fillColor = fill;
    src = Source::Nothing;
    Repaint();
}

void TPictureControl::MarkStored()
{
    if (src != Source::File)
        return;
    if (loading.valid()) {
        const Loaded &l = loading.get();
        if (!l.full.isNull())
            full = l.full;
        stored = l.png;
        // Resetting loading stops later StoredForm and Picture calls from taking the file path and
        // waiting.
        loading = {};
    }
    src = Source::Record;
}

bool TPictureControl::HoldsLoadedPicture() const
{
    return src == Source::File && !shown.isNull() && shown.width() > 0 && shown.height() > 0;
}

void TPictureControl::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    Repaint();
}

void TPictureControl::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLabel::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

void TPictureControl::Repaint()
{
    if (shown.isNull()) {
        // A fill colour of 0 means no fill: the label is cleared instead of painted.
        if (fillColor != 0) {
            QPixmap pm(size().expandedTo(QSize(1, 1)));
            pm.fill(QColor::fromRgba(fillColor));
            setPixmap(pm);
        } else {
            clear();
        }
        return;
    }
    // Scaling to device pixels and setting the ratio lets the pixmap draw sharply at the control's
    // logical size.
    const QSize target = size().expandedTo(QSize(1, 1)) * devicePixelRatioF();
    QPixmap pm = QPixmap::fromImage(shown.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pm.setDevicePixelRatio(devicePixelRatioF());
    setPixmap(pm);
}
