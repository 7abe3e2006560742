/*
 * Finds and cuts text using positions that count from 1.
 */
#include "common/textrules.h"

namespace camsd::text {

qsizetype pos(QStringView needle, QStringView hay)
{
    if (needle.isEmpty() || hay.isEmpty()) {
        return 0;
    }
    // indexOf gives -1 when needle is absent, so adding 1 turns that into 0.
    return hay.indexOf(needle, 0, Qt::CaseSensitive) + 1;
}

QString copy(QStringView s, qsizetype p, qsizetype n)
{
    if (p < 1) {
        p = 1;
    }
    if (n <= 0 || p > s.size()) {
        return {};
    }
    return s.mid(p - 1, n).toString();
}

} // namespace camsd::text
