#pragma once
// The page the credit label opens: the user guide, which is Markdown and reads badly as plain
// text in the browser pane, turned into HTML.
#include <QString>

namespace camsd {

// Writes the Markdown file at markdownPath as an HTML page into the given folder and returns the
// page's address; its links and pictures resolve beside the Markdown file. about:blank when
// there is none or the page cannot be written.
QString creditPage(const QString& markdownPath, const QString& folder);

} // namespace camsd
