#pragma once
// Hands web addresses to the user's browser. Only http and https addresses with a host
// are opened, never through a shell; tests put a recorder in place of the desktop.

#include <QString>
#include <QUrl>
#include <functional>

// The address a user's text stands for (no scheme: http), or an invalid URL when the
// text is no http or https address with a host ("file:", "javascript:", "ftp:", a path).
QUrl WebAddressOf(const QString &text);

// Opens the address in the browser; false when it is refused or the desktop cannot open it.
bool OpenWebAddress(const QUrl &url);

// What opens addresses (an empty function: the desktop's browser); returns the previous one.
using WebOpenerFn = std::function<bool(const QUrl &)>;
WebOpenerFn SetWebOpener(WebOpenerFn opener);
