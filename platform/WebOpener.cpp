#include "platform/WebOpener.h"

#include "platform/Shell.h"

#include <QRegularExpression>

namespace {

bool IsWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}   // namespace

QUrl WebAddressOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A scheme ("file:", "javascript:", "HTTPS://") is taken as written; "host:port" is a
    // host. A text without one is a host name and the rest of an http address, except a
    // scheme typed without its colon ("http//x.org"): that is no address at all.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
    static const QRegularExpression brokenScheme(QStringLiteral("^https?/"), QRegularExpression::CaseInsensitiveOption);
    QString written = trimmed;
    if (!scheme.match(trimmed).hasMatch()) {
        if (brokenScheme.match(trimmed).hasMatch())
            return {};
        written = QStringLiteral("http://") + trimmed;
    }
    // Read strictly: a host that does not parse ("[::1") makes no address.
    const QUrl url(written, QUrl::StrictMode);
    if (!IsWebAddress(url) || !written.mid(url.scheme().size() + 1).startsWith(QLatin1String("//")))
        return {};
    return url;
}

bool OpenWebAddress(const QUrl &url) { return IsWebAddress(url) && shell::OpenUrl(url); }
