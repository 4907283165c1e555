#pragma once
// A compact colour panel: a grid of colour swatches, a saturation/value area for the
// current hue, a hue bar, an alpha bar and a preview. Its colour is a 32-bit ARGB value.

#include <QColor>
#include <QList>
#include <QWidget>

class TColorPanel : public QWidget {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget *parent = nullptr);

    quint32 Color() const;   // ARGB
    QColor CurrentColor() const;
    void SetColor(quint32 argb);
    void SetColor(const QColor &colour);

    // The swatches, in grid order (rows of eight).
    static QList<QColor> SwatchColors();

    // Parts of the panel, for the widgets below them.
    double Hue() const { return hue; }          // 0..1
    double Saturation() const { return sat; }   // 0..1
    double Value() const { return val; }        // 0..1
    double Alpha() const { return alpha; }      // 0..1
    void SetHsva(double h, double s, double v, double a);

signals:
    void ColorChanged(quint32 argb);

private:
    double hue = 0, sat = 0, val = 1, alpha = 1;
    quint32 exact = 0xFFFFFFFFu;   // opaque white at start
    bool hasExact = true;
};
