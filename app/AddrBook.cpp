#include "app/AddrBook.h"

TAddrBook1::TAddrBook1(TWorkspace &workspace, QWidget *parent) : QWidget(parent, Qt::Window), ws(workspace)
{
    setObjectName("AddrBook1");
    setWindowTitle("Create and Maintain Address Books");
    resize(824, 437);
}
