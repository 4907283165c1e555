#pragma once

#include <QChar>
#include <QString>

// 1-based position of the last occurrence of c in text (exact, case-sensitive match);
// -1 when c does not occur or text is empty.
int LastCharPos(const QString &text, QChar c);
