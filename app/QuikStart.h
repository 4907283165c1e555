#pragma once
// Getting-started window.

#include <QWidget>

class TWorkspace;

class TQuikStart1 : public QWidget {
    Q_OBJECT
public:
    TQuikStart1(TWorkspace &workspace, QWidget *parent = nullptr);

private:
    TWorkspace &ws;
};
