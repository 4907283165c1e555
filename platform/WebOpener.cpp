#include "platform/WebOpener.h"

#include "platform/Shell.h"

namespace {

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
    return IsWebAddress(url) && shell::OpenUrl(url);
}
