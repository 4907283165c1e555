#pragma once
// Asks the desktop to open an address (a web page, the store page) in its own program.
// Tests put an opener of their own in place, so no test starts a browser.

#include <QUrl>
#include <functional>

namespace shell {

using Opener = std::function<bool(const QUrl &url)>;

// Opens the address; false when it is no valid address or the desktop could not open it.
bool OpenUrl(const QUrl &url);
// Puts an opener in place (an empty one: the desktop's again); returns the previous one.
Opener SetOpener(Opener opener);

}   // namespace shell
