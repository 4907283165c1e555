// libFuzzer target: the table-file reader (open, check, every row and blob).
#include "fuzz/FuzzTable.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir(QStringLiteral("/dev/shm/larkdex-fuzz-XXXXXX"));
    static QTemporaryDir fallback;
    const QString where = dir.isValid() ? dir.path() : fallback.path();
    fuzztable::Run(where, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
