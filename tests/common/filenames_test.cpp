#include "common/filenames.h"

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

TEST(FileNameOf, TakesTheTextBehindTheLastSlash)
{
    const std::pair<QString, QString> cases[] = {
        {u"http://cam/sd/20261211/record000/a b.avi"_s, u"a b.avi"_s},
        {u"/sd/20261211/recdata.db"_s, u"recdata.db"_s},
        {u"/sd/20261211/"_s, u""_s},
        {u"/sd/20261211/.."_s, u".."_s},
        {u"no slash"_s, u"no slash"_s},
        {u""_s, u""_s},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(fileNameOf(url), expected) << url.toStdString();
    }
}

TEST(FileNameRefusal, RefusesNamesThatLeaveTheFolderOrHideAmongTheProgramsFiles)
{
    const std::pair<QString, QString> cases[] = {
        {u"P261211_080000_081000.avi"_s, {}},
        {u"front door 1.avi"_s, {}},
        {u"a..b.avi"_s, {}},
        {u""_s, u"names no file"_s},
        {u"."_s, u"begins with \".\""_s},
        {u".."_s, u"begins with \".\""_s},
        {u".camsd-saved"_s, u"begins with \".\""_s},
        {u".a.avi.part"_s, u"begins with \".\""_s},
        {u"../escape.avi"_s, u"begins with \".\""_s},
        {u"a/b.avi"_s, u"separator"_s},
        {u"a\\b.avi"_s, u"separator"_s},
        {u"a.avi"_s + QChar(u'\0') + u"x"_s, u"separator"_s},
    };
    for (const auto& [name, refusal] : cases) {
        const QString got = fileNameRefusal(name);
        if (refusal.isEmpty()) {
            EXPECT_TRUE(got.isEmpty()) << name.toStdString() << ": " << got.toStdString();
        } else {
            EXPECT_TRUE(got.contains(refusal)) << name.toStdString() << ": " << got.toStdString();
        }
    }
}
