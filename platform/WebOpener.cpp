#include "platform/WebOpener.h"

#include <QDesktopServices>

namespace {

WebOpenerFn &Opener()
{
    static WebOpenerFn opener;
    return opener;
}

bool IsWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

QUrl WebAddressOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A local path, an explicit scheme or a bare host name, read the way a browser's address bar does.
    const QUrl url = QUrl::fromUserInput(trimmed);
    return IsWebAddress(url) ? url : QUrl();
}

bool OpenWebAddress(const QUrl &url)
{
    if (!IsWebAddress(url))
        return false;
    if (Opener())
        return Opener()(url);
    return QDesktopServices::openUrl(url);
}

WebOpenerFn SetWebOpener(WebOpenerFn opener)
{
    WebOpenerFn previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}
