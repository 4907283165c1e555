/*
 * Opens a URL through a replaceable opener held in one function-local static, and falls back to
 * QDesktopServices when no opener is set.
 */
#include "platform/Shell.h"

#include <QDesktopServices>

namespace shell {

namespace {
Opener &Current()
{
    static Opener opener;
    return opener;
}
}   // namespace

bool OpenUrl(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (Current())
        return Current()(url);
    return QDesktopServices::openUrl(url);
}

Opener SetOpener(Opener opener)
{
    Opener old = std::move(Current());
    Current() = std::move(opener);
    return old;
}

}   // namespace shell
