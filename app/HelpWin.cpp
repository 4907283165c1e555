#include "app/HelpWin.h"

THelpWin1::THelpWin1(TWorkspace &workspace, QWidget *parent) : QWidget(parent, Qt::Window), ws(workspace)
{
    setObjectName("HelpWin1");
    setWindowTitle("Information Manager Help");
    resize(466, 441);
}
