#pragma once
// Local file names taken from the camera: what a recording is called on the PC, and which
// names may never be written.
#include <QString>
#include <QStringView>

namespace camsd {

// The text behind the last '/' of a URL or card path: the name its file gets on the PC. Empty
// when the text ends with '/'.
QString fileNameOf(QStringView url);

// Why name may not be the name of a file written into one of the program's folders; empty when
// it may. Refused: an empty name; a name that begins with "." ("." and ".." name folders, and the
// hidden files such as partial downloads and the saved-files manifest are the program's own); a
// name holding '/', '\' or NUL, which could lead out of the folder.
QString fileNameRefusal(QStringView name);

} // namespace camsd
