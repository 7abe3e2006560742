#pragma once
// The captured source of a listing page, walked by its lines or from delimiter to delimiter.
#include <QString>
#include <QStringList>

namespace camsd {

// Cuts off the text before the first delimiter: head gets it, text keeps what follows the
// delimiter. No delimiter (or an empty one, or an empty text): head gets the whole text and text
// becomes empty.
void splitOff(QString& text, const QString& delimiter, QString& head);

// The page's lines: CR LF, a lone CR and a lone LF each end a line; a line reads as at most its
// first 4096 characters; the final break opens no empty last line, and an empty source has none.
QStringList pageLines(const QString& source);

} // namespace camsd
