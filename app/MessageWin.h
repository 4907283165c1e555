#pragma once
// The question window: shows MESSAGEWIN_MSG with "Yes" and "No" and answers through
// CANCEL_FLG. One window is created per question; it frees itself when it closes.

#include "pages/SharedFlags.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TMessageWin1 : public QDialog {
    Q_OBJECT
public:
    // Copies MESSAGEWIN_MSG into Label1, moves to the main window's top-left corner and
    // sets CANCEL_FLG to True.
    TMessageWin1(SharedFlags &flags, QWidget *mainWindow);

    QLabel *Label1 = nullptr;
    QPushButton *CornerButton1 = nullptr;   // "Yes"
    QPushButton *CornerButton2 = nullptr;   // "No"

    void CornerButton1Click();
    void CornerButton2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FitQuestion();
    SharedFlags &flags;
};

// The question protocol in one call: puts text into MESSAGEWIN_MSG, asks in a new modal
// message window and returns true for "Yes". CANCEL_FLG is False again afterwards.
bool AskMessageWin(SharedFlags &flags, QWidget *mainWindow, const QString &text);
