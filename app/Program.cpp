#include "app/Program.h"

#include <QApplication>
#include <QMainWindow>

int ProgramMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("larkdex");
    QMainWindow w;
    w.setWindowTitle("Larkdex Desk 4.3 for Windows");
    w.resize(985, 788);
    w.show();
    return app.exec();
}
