#pragma once
// Address-book window.

#include <QWidget>

class TWorkspace;

class TAddrBook1 : public QWidget {
    Q_OBJECT
public:
    TAddrBook1(TWorkspace &workspace, QWidget *parent = nullptr);

private:
    TWorkspace &ws;
};
