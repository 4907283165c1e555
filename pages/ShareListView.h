#pragma once
// The view of a share list: a flat list whose entries carry check boxes. A screen reader
// sees each entry as a list item that is checkable, with its checked state, and its Toggle
// action checks or unchecks the entry (the model's Qt::CheckStateRole) rather than
// selecting it. Behind another tab the list does not size its scroll range, which lays out
// every entry: a list of a million contacts costs nothing there when its entries change.

#include "platform/ListTreeView.h"

class TShareListView : public TListTreeView {
    Q_OBJECT
public:
    explicit TShareListView(QWidget *parent = nullptr);
};
