#pragma once
// SIGTERM, SIGINT and SIGHUP close a window the normal way (as a log-off would):
// the handler only writes to a pipe; the window is closed from the event loop.

#include <QObject>

class QSocketNotifier;
class QWidget;

class TSignalClose : public QObject {
    Q_OBJECT
public:
    explicit TSignalClose(QWidget *window);
    ~TSignalClose() override;

private:
    QWidget *target;
    QSocketNotifier *notifier = nullptr;
};
