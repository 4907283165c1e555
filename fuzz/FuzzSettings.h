#pragma once
// The settings reader as its fuzz target drives it (shared with the regression test).
#include <QByteArray>
#include <QString>

namespace fuzzsettings {

// Parses the input as the settings file text, then reads it from a file in dir as the program
// does at start (the checks of the file, the values of every key).
void Run(const QString &dir, const QByteArray &input);

}   // namespace fuzzsettings
