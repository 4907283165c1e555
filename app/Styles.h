#pragma once
// Style files: Qt style sheets in the Styles folder of the data folder, one per entry of
// the style list, applied to the whole application over the Fusion style.

#include <QString>
#include <QStringList>

namespace styles {

// The entries of the style list, in list order.
const QStringList &Names();

// A style file is read only up to this size.
inline constexpr qint64 MaxFileSize = 1024 * 1024;

// Whether a stored style name can name a file of the style folder: a plain file name,
// not empty, without a path delimiter, "..", or a control character.
bool IsFileName(const QString &name);

// Makes the sheet the whole application's style: every control then looks as it does
// when the program starts with that sheet.
void SetApplicationSheet(const QString &sheet);

// The files a style sheet names with url(...), as absolute paths (a relative one from the
// working directory, as Qt reads it); comments and resources (":/...") left out.
QStringList NamedFiles(const QString &sheet);

enum class Outcome { NoFile, Applied, Refused };

// Applies folder + name when that file is there. NoFile for a missing file or a name that
// names no file (no error); Refused with *why in plain words for a file that is not a
// regular file, cannot be read, is larger than MaxFileSize, is not text, or names with
// url(...) a file that is not a regular file (a named pipe, a device); the look then stays
// as it was.
Outcome ApplyFile(const QString &folder, const QString &name, QString *why);

}   // namespace styles
