#pragma once
// Record navigator bar: first, prior, next, last, insert, edit, post, cancel
// on one table, each button enabled by the table's state and position.

#include <QPointer>
#include <QWidget>

class QToolButton;
#include "store/ClientTable.h"

class Navigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Edit, Post, Cancel, ButtonCount };

    explicit Navigator(QWidget *parent = nullptr);

    void SetTable(TClientTable *table);
    TClientTable *Table() const { return table; }
    QToolButton *ButtonAt(Button b) const { return buttons[b]; }

    // Runs a button's action (the focused bound control writes first).
    void Click(Button b);
    void UpdateButtons();

private:
    QToolButton *buttons[ButtonCount] = {};
    QPointer<TClientTable> table;
};
