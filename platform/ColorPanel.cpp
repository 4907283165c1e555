/*
 * Builds a colour chooser from five child widgets that all read and write one TColorPanel. Each
 * part repaints on the panel's ColorChanged signal. It turns left-button presses and drags into
 * its own pick(), which calls SetColor (swatches) or SetHsva (area and bars) on the panel. The
 * panel holds hue, saturation, value and alpha as fractions from 0 to 1, plus an exact ARGB value
 * that only SetColor sets. SetHsva drops that value, and CurrentColor then rebuilds the colour
 * from the fractions. The swatch list is built once and shared by painting and picking.
 */
#include "platform/ColorPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Swatches per grid row.
constexpr int kColumns = 8;
// Side of one swatch cell in pixels.
constexpr int kCell = 22;

// Pointer positions past a part's edges, common while dragging, map to the nearest end of the
// range.
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Base class of the panel's parts: redraws when the colour changes, hands mouse
// positions to pick().
class Part : public QWidget {
public:
    Part(TColorPanel *owner, const QString &name, const QString &accessible) : QWidget(owner), panel(owner)
    {
        setObjectName(name);
        setAccessibleName(accessible);
        setCursor(Qt::CrossCursor);
        // Bound to this part, so the connection ends with it; every part repaints whoever changed
        // the colour.
        connect(panel, &TColorPanel::ColorChanged, this, [this] { update(); });
    }

protected:
    // Parts that only show, such as the preview, keep this empty pick and ignore clicks.
    virtual void pick(QPoint) {}
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            pick(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // buttons() holds every pressed button, so a drag picks only while the left one is down.
        if (e->buttons() & Qt::LeftButton)
            pick(e->position().toPoint());
    }
    TColorPanel *panel;
};

class Swatches : public Part {
public:
    explicit Swatches(TColorPanel *owner) : Part(owner, QStringLiteral("Swatches"), QStringLiteral("Colour swatches"))
    {
        // Rounds up so a partly filled last row still gets space: 48 swatches make 6 rows, 177 by
        // 133 pixels, the extra pixel holding the closing border line.
        const int rows = int((TColorPanel::SwatchColors().size() + kColumns - 1) / kColumns);
        setFixedSize(kColumns * kCell + 1, rows * kCell + 1);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QList<QColor> colours = TColorPanel::SwatchColors();
        for (int i = 0; i < colours.size(); ++i) {
            // Cell i sits at column i % 8, row i / 8: swatch 10 is drawn at (44, 22).
            const QRect r((i % kColumns) * kCell, (i / kColumns) * kCell, kCell, kCell);
            p.fillRect(r.adjusted(1, 1, -1, -1), colours[i]);
            // Compares full ARGB, so a swatch is outlined only when colour and opacity match
            // exactly.
            const bool current = colours[i].rgba() == panel->Color();
            p.setPen(current ? QPen(palette().highlight().color(), 2) : QPen(Qt::gray));
            p.drawRect(r.adjusted(1, 1, -1, -1));
        }
    }
    void pick(QPoint pos) override
    {
        const QList<QColor> colours = TColorPanel::SwatchColors();
        // The range checks matter because division rounds toward zero: x = -5 gives column 0, and
        // x = 180 would spill into the next row.
        const int i = (pos.y() / kCell) * kColumns + pos.x() / kCell;
        if (pos.x() >= 0 && pos.x() < kColumns * kCell && pos.y() >= 0 && i >= 0 && i < colours.size())
            panel->SetColor(colours[i]);
    }
};

class SatValArea : public Part {
public:
    explicit SatValArea(TColorPanel *owner)
        : Part(owner, QStringLiteral("SatValArea"), QStringLiteral("Saturation and brightness"))
    {
        setFixedSize(150, 150);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = rect();
        QLinearGradient across(r.topLeft(), r.topRight());
        across.setColorAt(0, Qt::white);
        // White to the pure hue across, then a clear-to-black overlay downward: x stands for
        // saturation, y for value.
        across.setColorAt(1, QColor::fromHsvF(float(panel->Hue()), 1, 1));
        p.fillRect(r, across);
        QLinearGradient down(r.topLeft(), r.bottomLeft());
        down.setColorAt(0, QColor(0, 0, 0, 0));
        down.setColorAt(1, Qt::black);
        p.fillRect(r, down);
        // Saturation 0.5 and value 0.25 put the ring at (74, 111) in the 150-pixel square; black
        // on bright colours, white on dark ones.
        const QPoint at(int(panel->Saturation() * (width() - 1)), int((1 - panel->Value()) * (height() - 1)));
        p.setPen(panel->Value() > 0.5 ? Qt::black : Qt::white);
        p.drawEllipse(at, 4, 4);
    }
    void pick(QPoint pos) override
    {
        // Keeps hue and alpha; x becomes saturation, the inverted height becomes value, and
        // SetHsva drops the exact colour.
        panel->SetHsva(panel->Hue(), Clamp01(pos.x() / double(width() - 1)), 1 - Clamp01(pos.y() / double(height() - 1)),
                       panel->Alpha());
    }
};

class HueBar : public Part {
public:
    explicit HueBar(TColorPanel *owner) : Part(owner, QStringLiteral("HueBar"), QStringLiteral("Hue")) { setFixedSize(20, 150); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // Seven stops a sixth apart; the last repeats hue 0 so the bar ends in the colour it
        // begins with.
        for (int i = 0; i <= 6; ++i)
            g.setColorAt(i / 6.0, QColor::fromHsvF(float(i == 6 ? 0.0 : i / 6.0), 1, 1));
        p.fillRect(rect(), g);
        const int y = int(panel->Hue() * (height() - 1));
        p.setPen(Qt::black);
        p.drawRect(0, y - 2, width() - 1, 4);
    }
    void pick(QPoint pos) override
    {
        // The top of the bar is hue 0, the bottom edge hue 1.
        panel->SetHsva(Clamp01(pos.y() / double(height() - 1)), panel->Saturation(), panel->Value(), panel->Alpha());
    }
};

class AlphaBar : public Part {
public:
    explicit AlphaBar(TColorPanel *owner) : Part(owner, QStringLiteral("AlphaBar"), QStringLiteral("Opacity"))
    {
        setFixedSize(20, 150);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Five-pixel checkerboard behind the gradient so transparency shows.
        for (int y = 0; y < height(); y += 5)
            for (int x = 0; x < width(); x += 5)
                p.fillRect(x, y, 5, 5, ((x + y) / 5) % 2 ? Qt::lightGray : Qt::white);
        // The current colour runs from opaque at the top to clear at the bottom, matching the pick
        // below.
        QColor opaque = panel->CurrentColor();
        opaque.setAlpha(255);
        QColor clear = opaque;
        clear.setAlpha(0);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, opaque);
        g.setColorAt(1, clear);
        p.fillRect(rect(), g);
        // Alpha 1 puts the marker at the top, alpha 0 at the bottom.
        const int y = int((1 - panel->Alpha()) * (height() - 1));
        p.setPen(Qt::black);
        p.drawRect(0, y - 2, width() - 1, 4);
    }
    void pick(QPoint pos) override
    {
        panel->SetHsva(panel->Hue(), panel->Saturation(), panel->Value(), 1 - Clamp01(pos.y() / double(height() - 1)));
    }
};

class Preview : public Part {
public:
    explicit Preview(TColorPanel *owner) : Part(owner, QStringLiteral("Preview"), QStringLiteral("Chosen colour"))
    {
        setFixedSize(60, 40);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // White underneath, so a translucent colour previews as it looks over white.
        p.fillRect(rect(), Qt::white);
        p.fillRect(rect(), panel->CurrentColor());
        p.setPen(Qt::gray);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

}   // namespace

TColorPanel::TColorPanel(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Colour panel"));
    // Left column: swatches above the preview; then the area and both bars held to the top, and a
    // stretch keeping the parts packed left.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto *left = new QVBoxLayout;
    left->addWidget(new Swatches(this));
    left->addWidget(new Preview(this));
    left->addStretch();
    row->addLayout(left);
    row->addWidget(new SatValArea(this), 0, Qt::AlignTop);
    row->addWidget(new HueBar(this), 0, Qt::AlignTop);
    row->addWidget(new AlphaBar(this), 0, Qt::AlignTop);
    row->addStretch();
}

QList<QColor> TColorPanel::SwatchColors()
{
    // Built on the first call and kept: eight greys, then five rows of eight hues at full, half
    // and quarter saturation and at three-quarter and half value.
    static const QList<QColor> colours = [] {
        QList<QColor> c;
        for (int i = 0; i < 8; ++i) {
            // Greys step by 36 from black up to 216; the eighth is pure white rather than 252.
            const int g = i == 7 ? 255 : i * 36;
            c << QColor(g, g, g);
        }
        const double hues[8] = {0, 30, 60, 120, 180, 210, 240, 300};
        const double sv[5][2] = {{1, 1}, {0.5, 1}, {0.25, 1}, {1, 0.75}, {1, 0.5}};
        for (const auto &[s, v] : sv)
            for (double h : hues)
                c << QColor::fromHsvF(float(h / 360.0), float(s), float(v)).toRgb();
        return c;
    }();
    return colours;
}

quint32 TColorPanel::Color() const { return CurrentColor().rgba(); }

QColor TColorPanel::CurrentColor() const
{
    // A colour set through SetColor comes back unchanged; after any SetHsva it is rebuilt from the
    // fractions.
    if (hasExact)
        return QColor::fromRgba(exact);
    return QColor::fromHsvF(float(hue), float(sat), float(val), float(alpha)).toRgb();
}

void TColorPanel::SetColor(quint32 argb) { SetColor(QColor::fromRgba(argb)); }

void TColorPanel::SetColor(const QColor &colour)
{
    float h = 0, s = 0, v = 0, a = 0;
    // For a grey Qt reports hue -1, which the test below catches.
    colour.toHsv().getHsvF(&h, &s, &v, &a);
    if (h >= 0)   // a grey keeps the hue shown so far
        hue = h;
    sat = s;
    val = v;
    alpha = a;
    // The value asked for stays exact (the HSV form could shift it by one step).
    exact = colour.rgba();
    hasExact = true;
    // Emitted even when the colour did not change.
    emit ColorChanged(Color());
}

void TColorPanel::SetHsva(double h, double s, double v, double a)
{
    // Each component is clamped, so callers may pass positions beyond the parts; the exact value
    // goes because the colour now comes from the fractions.
    hue = Clamp01(h);
    sat = Clamp01(s);
    val = Clamp01(v);
    alpha = Clamp01(a);
    hasExact = false;
    emit ColorChanged(Color());
}
