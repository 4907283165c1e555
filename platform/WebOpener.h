#pragma once
// Web addresses that users type (the notes' URL fields): only http and https addresses with
// a valid host are handed to the desktop (platform/Shell), never a shell command line.

#include <QString>
#include <QUrl>

// The address a user's text stands for (no scheme: http), or an invalid URL when the
// text is no http or https address with a valid host ("file:", "javascript:", "ftp:", a
// path, "http//x.org", "http://[::1").
QUrl WebAddressOf(const QString &text);

// Opens the address in the browser; false when it is refused or the desktop cannot open it.
bool OpenWebAddress(const QUrl &url);
