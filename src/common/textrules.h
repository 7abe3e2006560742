#pragma once
// The text rules every part of camsd shares: positions count from 1, a search gives 0 when the
// text is absent or either text is empty, and a cut never fails.
#include <QString>
#include <QStringView>

namespace camsd::text {

// Position (from 1) of the first occurrence of needle in hay, case-sensitive; 0 when absent.
qsizetype pos(QStringView needle, QStringView hay);

// Whether hay contains needle (an empty needle is never contained).
inline bool contains(QStringView hay, QStringView needle) { return pos(needle, hay) > 0; }

// Up to n characters from position p (from 1). A p below 1 starts at 1 without shortening n;
// a p past the end gives an empty text; the cut stops at the end of s.
QString copy(QStringView s, qsizetype p, qsizetype n);

} // namespace camsd::text
