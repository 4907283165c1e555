#pragma once
// Image control of the Contacts and Notes pages. It knows where its picture came from,
// so the record rules store only a picture the user loaded, never a fill or another
// record's picture.

#include <QImage>
#include <QLabel>

class TPictureControl : public QLabel {
    Q_OBJECT
public:
    enum class Source { Nothing, Record, File };

    explicit TPictureControl(QWidget *parent = nullptr);

    // The current record's stored picture.
    void ShowRecordPicture(const QImage &img);
    // A picture file picked by the user; throws std::runtime_error when it cannot be read.
    void LoadFromFile(const QString &path);
    // No picture; the control shows a plain fill of the given colour (keeping its size).
    void ClearPicture(QRgb fill);
    // A picture loaded from a file has been stored into the current record.
    void MarkStored();

    Source PictureSource() const { return src; }
    const QImage &Picture() const { return img; }
    // A picture loaded from a file, with a non-zero width and height.
    bool HoldsLoadedPicture() const;

signals:
    void doubleClicked();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void Repaint();
    QImage img;
    QRgb fillColor = 0;
    Source src = Source::Nothing;
};
