#include "pages/PictureControl.h"

#include <QImageReader>
#include <QPixmap>
#include <stdexcept>

TPictureControl::TPictureControl(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(64, 64);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void TPictureControl::ShowRecordPicture(const QImage &picture)
{
    img = picture;
    src = img.isNull() ? Source::Nothing : Source::Record;
    Repaint();
}

void TPictureControl::LoadFromFile(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage loaded = reader.read();
    if (loaded.isNull() || loaded.width() == 0 || loaded.height() == 0)
        throw std::runtime_error(QStringLiteral("The picture file %1 cannot be loaded: %2")
                                     .arg(path, reader.errorString())
                                     .toStdString());
    img = loaded;
    src = Source::File;
    Repaint();
}

void TPictureControl::ClearPicture(QRgb fill)
{
    img = QImage();
    fillColor = fill;
    src = Source::Nothing;
    Repaint();
}

void TPictureControl::MarkStored()
{
    if (src == Source::File)
        src = Source::Record;
}

bool TPictureControl::HoldsLoadedPicture() const
{
    return src == Source::File && !img.isNull() && img.width() > 0 && img.height() > 0;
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
    if (img.isNull()) {
        if (fillColor != 0) {
            QPixmap pm(size().expandedTo(QSize(1, 1)));
            pm.fill(QColor::fromRgba(fillColor));
            setPixmap(pm);
        } else {
            clear();
        }
        return;
    }
    setPixmap(QPixmap::fromImage(img).scaled(size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation));
}
