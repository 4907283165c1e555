#pragma once
// A tree view for a long flat list that lays out its rows only while it is shown: a hidden list
// (a tab not chosen) does no work for its model's changes until it is shown, then lays out once.

#include <QTreeView>

class TListTreeView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    void doItemsLayout() override;

protected:
    void updateGeometries() override;
};
