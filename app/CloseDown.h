#pragma once
// The program's close, however it comes (the window's close box, a signal, a log-off):
// what was typed is posted through the record rules and every changed table is written
// before the window goes. What could not be kept is said: in one error box on a normal
// close, which then lets the user go back; in one line per record or table on standard
// error when the close may open no window (a signal, a log-off).

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;
class TClientTable;
class TLark1;

class TCloseDown : public QObject {
    Q_OBJECT
public:
    explicit TCloseDown(TLark1 &mainWindow);

    // The main window's close event: true when the window may close.
    bool Run();
    // A signal asks the program to end: from now on the close opens no window.
    void SignalArrived() { bySignal = true; }
    // The close by signal, once the program is idle (nothing happens when it has closed).
    void CloseBySignal();
    // The session manager's request to save at log-off: everything is posted and written
    // as a close would, without a window; the program goes on.
    void SaveForLogOff();

    bool BySignal() const { return bySignal; }
    bool Closed() const { return closed; }
    // Something typed or changed was not written by the close: the exit status is then 1.
    bool LeftSomething() const { return leftSomething; }

    // One table of the program and where the user edits it.
    struct EditedTable {
        TClientTable *table;
        QString where;    // "on the "Notes" page", empty for tables the user does not edit
        QWidget *place;   // the page or window that shows it
    };
    QList<EditedTable> Tables() const;

private:
    struct Refusal {
        TClientTable *table;
        QWidget *place;
        QWidget *control;   // the field to fill in, when known
        QString where;      // "on the "Notes" page"
        QString reason;     // "\"Note Name\" must have a value."
        // "The record on the "Notes" page <outcome>: <reason>"
        QString Line(const QString &outcome) const;
    };
    struct Failure {
        TClientTable *table;
        QString file;
        QString text;
    };

    // The focused fields of the windows write, the close-up writes back.
    void CommitTyping(bool closeCloseUp);
    QList<Refusal> PostPendingEdits();
    // Options first (when the window was ever activated), then each file with changes.
    QList<Failure> WriteTables(bool storeOptions);
    void ShowRefusals(const QList<Refusal> &refusals);
    static void Drop(const QList<Failure> &failures);

    TLark1 &w;
    bool bySignal = false;
    bool running = false;
    bool closed = false;
    bool leftSomething = false;
};
