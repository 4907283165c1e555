#pragma once
// Image control of the Contacts and Notes pages. It knows where its picture came from,
// so the record rules store only a picture the user loaded, never a fill or another
// record's picture.
//
// A large picture stays quick: a record's stored picture is decoded once, at the size the
// control shows it (the full picture only when asked for, as by the photo viewer); a picture
// file is shown from a reduced decode at once, while the full picture is read and encoded in
// its stored form (PNG, fast compression) on a worker thread.

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <future>

class QTimer;
class TField;

class TPictureControl : public QLabel {
    Q_OBJECT
public:
    enum class Source { Nothing, Record, File };

    explicit TPictureControl(QWidget *parent = nullptr);
    ~TPictureControl() override;

    // The current record's stored picture.
    void ShowRecordPicture(const QImage &img);
    // The current record's picture in its stored form (its bytes): decoded for the control's
    // size, once. Bytes that are no picture: std::runtime_error, the control then empty.
    void ShowRecordPicture(const QByteArray &stored, const QString &what = QString());
    // The picture stored in the field of the current record, shown as above; true when one is
    // shown. A field without a picture shows the fill. A picture that cannot be read leaves the
    // fill too, and its error, naming the file, goes to the error box after the current event,
    // once while the same picture stays unreadable (a move to a record that shows, a new error).
    bool ShowFieldPicture(const TField &field, QRgb fill);
    // A picture file picked by the user; throws std::runtime_error when it cannot be read.
    // Shown at once; the full picture and its stored form follow (LoadedPictureReady).
    void LoadFromFile(const QString &path);
    // No picture; the control shows a plain fill of the given colour (keeping its size).
    void ClearPicture(QRgb fill);
    // A picture loaded from a file has been stored into the current record.
    void MarkStored();

    Source PictureSource() const { return src; }
    // The whole picture (waits for a file still being read; decodes a stored one).
    QImage Picture() const;
    // The stored form (PNG bytes) of the picture: of a loaded file once it is encoded
    // (waits; a file that cannot be read in full throws std::runtime_error naming it).
    QByteArray StoredForm() const;
    // A picture loaded from a file, with a non-zero width and height.
    bool HoldsLoadedPicture() const;
    // The stored form of the loaded picture is ready (StoredForm does not wait).
    bool LoadedPictureDone() const;

    // The compression level of the stored form: fast, the file a little larger.
    static QByteArray EncodeStoredForm(const QImage &img);

signals:
    void doubleClicked();
    // The picture loaded from a file is read and encoded.
    void LoadedPictureReady();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    struct Loaded {
        QImage full;
        QByteArray png;
        QString error;
    };
    void Repaint();
    void Forget();
    QString Decode(const QByteArray &bytes);   // the reader's error, empty when shown
    QSize DecodeBox() const;
    QImage shown;          // what the control draws from (at most the decode box)
    mutable QImage full;   // the whole picture, once known
    QByteArray stored;     // the stored form of a record's picture
    QString loadedPath;
    std::shared_future<Loaded> loading;   // a picture file being read and encoded
    QTimer *poll = nullptr;
    QRgb fillColor = 0;
    QString reported;   // the last unreadable picture's error, said once
    Source src = Source::Nothing;
};
