// libFuzzer target: the installation settings reader.
#include "fuzz/FuzzSettings.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static folders are created once per process: shared memory when available, else the
    // default temp folder.
    static QTemporaryDir dir(QStringLiteral("/dev/shm/larkdex-fuzzconf-XXXXXX"));
    static QTemporaryDir fallback;
    fuzzsettings::Run(dir.isValid() ? dir.path() : fallback.path(),
                      QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
