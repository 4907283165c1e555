/*
 * Scans text from the end for c, giving a 1-based position.
 */
#include "store/TextUtil.h"

int LastCharPos(const QString &text, QChar c)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (text.at(i) == c)
            return static_cast<int>(i + 1);
    return -1;
}
