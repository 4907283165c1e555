#pragma once
// The picture viewer: shows a contact's photo or a note's picture at a larger size,
// scaled to the window with its aspect kept. Not modal; closing it only hides it.

#include <QImage>
#include <QWidget>

// Image control: draws its picture scaled to fit, aspect kept, centred.
class TPhotoImage : public QWidget {
    Q_OBJECT
public:
    explicit TPhotoImage(QWidget *parent = nullptr);

    void SetPicture(const QImage &image);   // a null image shows nothing
    QImage Picture() const { return picture; }
    // Where the picture is drawn, in the control's coordinates (empty when none).
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture;
};

class TPhotoFm1 : public QWidget {
    Q_OBJECT
public:
    // parent: the main window (the viewer is a window of its own that goes with it).
    explicit TPhotoFm1(QWidget *parent = nullptr);

    TPhotoImage *Image1 = nullptr;
};
