/*
 * Checks pos and copy, which count positions from one. pos returns 1 for a match at the start and
 * 0 when there is none. copy clamps its start and stops at the end of the text.
 */
#include "common/textrules.h"

#include <gtest/gtest.h>

using namespace camsd::text;

TEST(TextRules, PosCountsFromOneAndGivesZeroWhenAbsentOrEmpty)
{
    struct Case {
        const char16_t* needle;
        const char16_t* hay;
        qsizetype expected;
    };
    // Matching is case-sensitive ("B" is not in "abc"). It gives the first match, so "b" in "abab"
    // is 2. An empty needle finds nothing.
    const Case cases[] = {
        {u"a", u"abc", 1}, {u"c", u"abc", 3}, {u"x", u"abc", 0}, {u"", u"abc", 0},
        {u"a", u"", 0},    {u"B", u"abc", 0}, {u"b", u"abab", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pos(QStringView(c.needle), QStringView(c.hay)), c.expected) << QString::fromUtf16(c.needle).toStdString();
    }
}

TEST(TextRules, CopyStartsAtOneBelowOneAndStopsAtTheEnd)
{
    struct Case {
        qsizetype p;
        qsizetype n;
        const char16_t* expected;
    };
    // A start of 0 or -5 reads as 1. A start of 7 in six characters gives nothing, and a start of
    // 4 with a length of 9 gives only the three characters left.
    const Case cases[] = {
        {1, 3, u"abc"}, {2, 2, u"bc"}, {0, 2, u"ab"}, {-5, 2, u"ab"}, {4, 9, u"def"},
        {7, 1, u""},    {6, 9, u"f"},  {1, 0, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(copy(u"abcdef", c.p, c.n), QString::fromUtf16(c.expected)) << c.p << "," << c.n;
    }
}
