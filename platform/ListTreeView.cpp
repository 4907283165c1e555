#include "platform/ListTreeView.h"

// While hidden, a layout asked for is only noted (as a delayed layout, which the view runs when
// it is shown).

void TListTreeView::doItemsLayout()
{
    if (!isVisible()) {
        scheduleDelayedItemsLayout();
        return;
    }
    QTreeView::doItemsLayout();
}

void TListTreeView::updateGeometries()
{
    if (!isVisible()) {
        scheduleDelayedItemsLayout();
        return;
    }
    QTreeView::updateGeometries();
}
