/*
 * Wraps a panel in a frameless, resizable scroll area. Keeps that area at least as wide as the
 * panel's least size plus frame and scroll bar. Emits Resized whenever the panel's size, style or
 * font changes, so its page can place the controls again.
 */
#include "pages/FormPanel.h"

#include <QEvent>
#include <QScrollBar>

QScrollArea *TFormPanel::Holder(const char *name)
{
    // Once set into a scroll area, the panel sits in its viewport, so the area is its grandparent.
    // A second call therefore returns that area instead of making another.
    if (auto *area = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        return area;
    auto *area = new QScrollArea;
    area->setObjectName(QString::fromLatin1(name));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(this);
    return area;
}

void TFormPanel::SetLeastSize(const QSize &size)
{
    if (minimumSize() != size)
        setMinimumSize(size);
    auto *area = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    if (!area)
        return;
    // For example, a least width of 500 with no frame and a 16-pixel scroll bar gives 516. That
    // leaves room for the panel beside a shown vertical scroll bar.
    const int least = size.width() + 2 * area->frameWidth() + area->verticalScrollBar()->sizeHint().width();
    if (area->minimumWidth() != least)
        area->setMinimumWidth(least);
}

void TFormPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    emit Resized();
}

void TFormPanel::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange) {
        emit Resized();
        // The controls take the new style after the panel: place them again once they have.
        QMetaObject::invokeMethod(this, &TFormPanel::Resized, Qt::QueuedConnection);
    }
}

int LineHeight(const QWidget *control) { return qMax(22, control->sizeHint().height()); }
