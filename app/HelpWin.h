#pragma once
// Help window.

#include <QWidget>

class TWorkspace;

class THelpWin1 : public QWidget {
    Q_OBJECT
public:
    THelpWin1(TWorkspace &workspace, QWidget *parent = nullptr);

private:
    TWorkspace &ws;
};
