#pragma once
// Local file names taken from the camera: what a recording is called on the PC, which names may
// never be written, and how any name from the camera is shown.
#include <QString>
#include <QStringView>

namespace camsd {

// The text behind the last '/' of a URL or card path: the name its file gets on the PC. Empty
// when the text ends with '/'.
QString fileNameOf(QStringView url);

// Why text from the camera (a name, a path), which the reason calls what ("its file name"), is not
// to be taken as it is; empty when it may be. Refused: a control character (C0, DEL, C1), which reaches
// terminals and file names as a command or a line break, and U+FFFD, which stands for bytes that were no
// UTF-8 text: the name it came from is not the one the camera has.
QString unprintableRefusal(QStringView text, QStringView what);

// Why name may not be the name of a file written into one of the program's folders; empty when
// it may. Refused: an empty name; a name that begins with "." ("." and ".." name folders, and the
// hidden files such as partial downloads and the saved-files manifest are the program's own); a
// name holding '/', '\' or NUL, which could lead out of the folder; a name unprintableRefusal
// refuses.
QString fileNameRefusal(QStringView name);

// text as it may be printed or shown: each character that is no printable text (controls, format
// characters such as direction overrides, line and paragraph separators, lone surrogates) as an
// escape, "\x1b" or "\u202e", and '\' as "\\", so that no name from the camera moves the cursor,
// starts a line of its own or passes for another text. Printable text comes back as it is.
QString printableText(QStringView text);

} // namespace camsd
