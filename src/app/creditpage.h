#pragma once
// The page the credit label opens: the project's README, which is Markdown and reads badly as
// plain text in the browser pane, turned into HTML.
#include <QString>

namespace camsd {

// Writes the README as an HTML page into the given folder and returns the page's address;
// its links and pictures resolve beside the README. about:blank when there is no README or the
// page cannot be written.
QString creditPage(const QString& readmePath, const QString& folder);

} // namespace camsd
