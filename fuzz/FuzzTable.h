#pragma once
// The table-file reader as the fuzz target drives it: one input is a table file, optionally
// followed by a journal (from the first journal header in the input on). Shared by the fuzz
// target and the regression test that replays every input a fuzz run ever crashed on.

#include <QByteArray>
#include <QString>

namespace fuzztable {

// Writes the input into dir (file and journal), then opens it as a file from outside (check,
// every row and blob) and as an own file (open, every row and blob read, closed unchanged).
// Refusals (TableError) are the expected outcome of most inputs; anything else is a finding.
void Run(const QString &dir, const QByteArray &input);

}   // namespace fuzztable
