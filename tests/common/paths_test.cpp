/*
 * Checks that withTrailingSeparator adds a slash only when one is missing, and leaves an empty
 * path empty rather than turning it into the root "/".
 */
#include "common/paths.h"

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

TEST(WithTrailingSeparator, AppendsOneSlashOnlyWhenMissingAndNeverMakesARoot)
{
    const std::pair<QString, QString> cases[] = {
        {u"/data/cam"_s, u"/data/cam/"_s},
        {u"/data/cam/"_s, u"/data/cam/"_s},
        {u"/"_s, u"/"_s},
        {u"cam"_s, u"cam/"_s},
        {u""_s, u""_s},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(withTrailingSeparator(text), expected) << text.toStdString();
    }
}
