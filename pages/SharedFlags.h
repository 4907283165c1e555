#pragma once
// Main-window state that the small secondary windows read and write. The main window
// owns one instance and hands it to the windows it creates.

#include <QString>

struct SharedFlags {
    // Answer of the message and colour windows: True for "No", no colour chosen or closed
    // without an answer. Callers set it back to False after reading it.
    bool CANCEL_FLG = false;
    // The question the next message window shows.
    QString MESSAGEWIN_MSG;
    // Help asked from the comments close-up.
    bool FRMMEMO_FLG = false;
};
