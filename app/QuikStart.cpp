#include "app/QuikStart.h"

TQuikStart1::TQuikStart1(TWorkspace &workspace, QWidget *parent) : QWidget(parent, Qt::Window), ws(workspace)
{
    setObjectName("QuikStart1");
    setWindowTitle("Getting Started");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(646, 418);
}
