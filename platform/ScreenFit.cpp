/*
 * Keeps top-level windows inside the available area of a screen. ScreenOf picks the screen that
 * overlaps the window's frame the most. Room turns that screen's available area, less the frame
 * margins, into the client size that fits, and both Fit and CapLeastSize build on Room.
 * FitWhenShown attaches a ShowFilter owned by the window. On each Show, that filter caps the least
 * size, centres a window the program has not moved on its visible parent, and then fits it.
 */
#include "platform/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>

namespace screenfit {

namespace {

QScreen *ScreenOf(const QWidget *window)
{
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    // A window the program has not placed yet opens where its parent is.
    const QRect frame = !window->testAttribute(Qt::WA_Moved) && parent ? parent->frameGeometry() : window->frameGeometry();
    // most starts at 0, so a screen that does not overlap the frame is never chosen; with no
    // overlap at all the primary screen is returned.
    QScreen *on = nullptr;
    qint64 most = 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *s : screens) {
        const QRect common = s->geometry().intersected(frame);
        // The area is computed in qint64, so the product of width and height cannot overflow int.
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            on = s;
        }
    }
    return on ? on : QGuiApplication::primaryScreen();
}

class ShowFilter : public QObject {
public:
    // The least size at install time is the one capped on every later show; the filter is the
    // window's child, so it is destroyed with the window.
    explicit ShowFilter(QWidget *window) : QObject(window), own(window->minimumSize()) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *w = qobject_cast<QWidget *>(watched); w && w->isWindow())
                FitOnShow(w);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void FitOnShow(QWidget *w) const
    {
        CapLeastSize(w, own);
        QWidget *parent = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        // Centring happens only for a window not yet moved whose parent is visible; the Fit that
        // follows pulls the window back onto the screen if centring pushed it past an edge.
        if (!w->testAttribute(Qt::WA_Moved) && parent && parent->isVisible()) {
            QRect frame = w->frameGeometry();
            frame.moveCenter(parent->frameGeometry().center());
            w->move(frame.topLeft());
        }
        Fit(w);
    }

    const QSize own;
};

}   // namespace

QSize Room(const QWidget *window, QRect *available, QMargins *frame)
{
    QScreen *on = ScreenOf(window);
    if (!on)
        return {};
    const QRect avail = on->availableGeometry();
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // Margins are the gaps between the frame and client rectangles. Example: frame (0,0,800,630)
    // around client (8,30,784,592) gives left 8, top 30, right 8, bottom 8.
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    if (available)
        *available = avail;
    if (frame)
        *frame = margins;
    // qMax(1, ...) keeps the size non-empty even with huge frames, so callers see an empty result
    // only when there is no screen.
    return QSize(qMax(1, avail.width() - margins.left() - margins.right()),
                 qMax(1, avail.height() - margins.top() - margins.bottom()));
}

void Fit(QWidget *window)
{
    QRect avail;
    QMargins margins;
    const QSize room = Room(window, &avail, &margins);
    if (room.isEmpty())
        return;
    // Moved onto the screen first, then made smaller where it is still too large.
    const QRect frame = window->frameGeometry();
    // Example: available area 0,0 1280x800, margins 8,30,8,8, window 1400x900 with its frame at
    // (100,50). The room is 1264x762, so size becomes 1264x762 and outer becomes 1280x800. The
    // position is then qBound(0,100,0) and qBound(0,50,0), which is (0,0).
    const QSize size = window->size().boundedTo(room);
    const QSize outer(size.width() + margins.left() + margins.right(), size.height() + margins.top() + margins.bottom());
    const QPoint at(qBound(avail.left(), frame.left(), avail.right() + 1 - outer.width()),
                    qBound(avail.top(), frame.top(), avail.bottom() + 1 - outer.height()));
    if (at != frame.topLeft())
        window->move(at);
    if (size != window->size())
        window->resize(size);
}

void CapLeastSize(QWidget *window, QSize own)
{
    const QSize room = Room(window);
    if (room.isEmpty())
        return;
    // least is the larger of own and the layout's hint. Example: own 0x0, hint 900x500, room
    // 800x600 gives a minimum of 800x0: the width is capped to the room, and the height keeps own.
    const QSize least = own.expandedTo(window->minimumSizeHint());
    window->setMinimumSize(least.width() > room.width() ? room.width() : own.width(),
                           least.height() > room.height() ? room.height() : own.height());
}

void FitWhenShown(QWidget *window) { window->installEventFilter(new ShowFilter(window)); }

}   // namespace screenfit
