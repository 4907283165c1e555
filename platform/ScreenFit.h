#pragma once
// Windows kept inside the available area of their screen, so every control and the status
// bar stay in sight on a small screen.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace screenfit {

// The room for the window's client area on the screen that holds most of it (the primary
// screen when none does; for a window not yet placed, its parent's screen); empty without a
// screen. Also the screen's available area and the window's frame.
QSize Room(const QWidget *window, QRect *available = nullptr, QMargins *frame = nullptr);

// Moves the window onto that area, then makes it smaller where it is still too large.
// Bounds that fit stay.
void Fit(QWidget *window);

// The window's least size: its own (0: what its layout asks for), but never more than the
// room; where its layout asks for more, the room.
void CapLeastSize(QWidget *window, QSize own = QSize(0, 0));

// Each time the window is shown: its least size (the one it has now) capped, and it is
// fitted. A window never placed before is centred on its parent.
void FitWhenShown(QWidget *window);

}   // namespace screenfit
