/*
 * Walks a captured listing page: splitOff cuts text at a delimiter with the 1-based text::pos and
 * text::copy, and pageLines scans the source once for CR and LF line breaks.
 */
#include "camera/pagelines.h"

#include "common/textrules.h"

namespace camsd {

void splitOff(QString& text, const QString& delimiter, QString& head)
{
    const qsizetype p = text::pos(delimiter, text);
    if (p == 0) {
        head = text;
        text.clear();
        return;
    }
    head = text::copy(text, 1, p - 1);
    text = text::copy(text, p + delimiter.size(), text.size());
}

QStringList pageLines(const QString& source)
{
    constexpr qsizetype MaxLineLength = 4096;
    QStringList lines;
    const qsizetype size = source.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && source[end] != u'\r' && source[end] != u'\n') {
            ++end;
        }
        lines.append(source.mid(start, qMin(end - start, MaxLineLength)));
        // CR LF is one break: end steps onto the LF so start lands past both; "a\r\nb" gives "a"
        // and "b".
        if (end < size && source[end] == u'\r' && end + 1 < size && source[end + 1] == u'\n') {
            ++end;
        }
        start = end + 1;
    }
    return lines;
}

} // namespace camsd
