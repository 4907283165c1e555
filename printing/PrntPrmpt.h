#pragma once
// Print window: one tab per print job.

#include <QWidget>

class QPushButton;
class QTabWidget;
class TWorkspace;

class TPrntPrmpt1 : public QWidget {
    Q_OBJECT
public:
    TPrntPrmpt1(TWorkspace &workspace, QWidget *parent = nullptr);

    QTabWidget *TabControl1 = nullptr;
    QWidget *TabItem1 = nullptr;  // "Addresses"
    QWidget *TabItem2 = nullptr;  // "Schedules"
    QWidget *TabItem3 = nullptr;  // "Notes"
    QWidget *TabItem4 = nullptr;  // "Letters"
    QWidget *TabItem5 = nullptr;  // "Labels"
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *HelpBtn = nullptr;

private:
    TWorkspace &ws;
};
