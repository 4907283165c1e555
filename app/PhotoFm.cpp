/*
 * Draws one image inside a widget, scaled up or down to fit with its aspect kept and centred, and
 * gives the picture window one such control that fills it edge to edge. SetPicture stores the
 * image and asks for a repaint; paintEvent draws into the rectangle that PictureRect works out.
 */
#include "app/PhotoFm.h"

#include <QPainter>
#include <QVBoxLayout>

TPhotoImage::TPhotoImage(QWidget *parent) : QWidget(parent) { setAccessibleName(QStringLiteral("Photo")); }

void TPhotoImage::SetPicture(const QImage &image)
{
    picture = image;
    update();
}

QRect TPhotoImage::PictureRect() const
{
    // No picture or a zero-sized control gives an empty rectangle, and paintEvent then draws
    // nothing.
    if (picture.isNull() || width() <= 0 || height() <= 0)
        return {};
    // A 400×200 image in a 300×300 control scales to 300×150 and is drawn at (0, 75), centred
    // vertically.
    const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void TPhotoImage::paintEvent(QPaintEvent *)
{
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    QPainter p(this);
    // Smooth scaling for the resized image.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
}

TPhotoFm1::TPhotoFm1(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PhotoFm1"));
    setWindowTitle(QStringLiteral("Photo"));
    resize(677, 532);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new TPhotoImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    layout->addWidget(Image1);
}
