#pragma once
// The page the credit label opens: the user guide in the window's language, which is Markdown and
// reads badly as plain text in the browser pane, turned into HTML.
#include <QString>

namespace camsd {

// The user guide for a program in programFolder, in language (an ISO 639 code, empty for
// English): docs/user-guide.LANGUAGE.md beside docs/user-guide.md, or the English one where there
// is none in that language. Looked for in the project's docs beside the program and in the
// folders above it (a build tree), then where an installation keeps it, so that it never needs
// the internet; empty when there is none.
QString userGuidePath(const QString& programFolder, const QString& language);

// Writes the Markdown file at markdownPath as an HTML page into the given folder and returns the
// page's address; its links and pictures resolve beside the Markdown file. about:blank when
// there is none or the page cannot be written.
QString creditPage(const QString& markdownPath, const QString& folder);

} // namespace camsd
