/*
 * Checks three helpers for names that come from camera URLs and paths. fileNameOf keeps what
 * follows the last slash. fileNameRefusal says why a name cannot be used as a file in a folder.
 * printableText escapes what a terminal or a label would not show as written. Each table pairs an
 * input with what is expected. For refusals the expectation is only a piece of the message,
 * checked with contains, and an empty expectation means the name is accepted.
 */
#include "common/filenames.h"

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

TEST(FileNameOf, TakesTheTextBehindTheLastSlash)
{
    // A trailing slash gives an empty name, and ".." comes back unchanged; the next test shows
    // fileNameRefusal turning both down.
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
    // Dots inside a name, as in "a..b.avi", are fine. Only a leading dot is refused, which covers
    // ".", "..", "../" and hidden names like .camsd-saved or .x.part. A NUL is reported as a
    // separator. Control characters are named by their hex code, both the low ones (\x09, \x0d,
    // \x1b, \x7f) and \x85 and \x9b. U+FFFD, the replacement character, means the text was no
    // UTF-8. Non-breaking spaces, accents and emoji pass.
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
        {u"a\x1b[2Jb.avi"_s, u"its file name holds the control character \\x1b"_s},
        {u"a\rb.avi"_s, u"control character \\x0d"_s},
        {u"a\nsaved 99, failed 0.avi"_s, u"control character \\x0a"_s},
        {u"a\tb.avi"_s, u"control character \\x09"_s},
        {u"a\x7f.avi"_s, u"control character \\x7f"_s},
        {u"a\u0085b.avi"_s, u"control character \\x85"_s},
        {u"a\u009bb.avi"_s, u"control character \\x9b"_s},
        {u"caf\ufffd.avi"_s, u"no UTF-8 text"_s},
        {u"café.avi"_s, {}},
        {u"\u00a0nbsp.avi"_s, {}},
        {u"\U0001F4F7 camera.avi"_s, {}},
    };
    for (const auto& [name, refusal] : cases) {
        const QString got = fileNameRefusal(name);
        // When the expectation is empty, the name must be accepted, so the refusal text itself
        // must be empty.
        if (refusal.isEmpty()) {
            EXPECT_TRUE(got.isEmpty()) << name.toStdString() << ": " << got.toStdString();
        } else {
            EXPECT_TRUE(got.contains(refusal)) << name.toStdString() << ": " << got.toStdString();
        }
    }
}

TEST(PrintableText, EscapesWhatIsNoPrintableTextAndKeepsTheRest)
{
    const std::pair<QString, QString> cases[] = {
        {u"/sd/20261211/record000/P261211_080000_081000.avi"_s,
         u"/sd/20261211/record000/P261211_080000_081000.avi"_s},
        {u"front door café \U0001F4F7.jpg"_s, u"front door café \U0001F4F7.jpg"_s},
        {u""_s, u""_s},
        {u"a\x1b[2Jb"_s, u"a\\x1b[2Jb"_s},
        {u"a\rb\nsaved 99, failed 0"_s, u"a\\x0db\\x0asaved 99, failed 0"_s},
        {u"\t\x7f\u0085"_s, u"\\x09\\x7f\\x85"_s},
        {u"x"_s + QChar(u'\0'), u"x\\x00"_s},
        // Format characters and separators: a direction override shows another name; a line
        // separator breaks a label's line.
        {u"gpj.\u202eavi"_s, u"gpj.\\u202eavi"_s},
        {u"a\u2028b\u2029c\u200bd"_s, u"a\\u2028b\\u2029c\\u200bd"_s},
        // Without an escape of its own, a backslash would show a name that holds no ESC as one.
        {u"a\\x1b"_s, u"a\\\\x1b"_s},
        {QString(QChar(0xd83d)) + u"x"_s, u"\\ud83dx"_s},
        {u"\U000E0001"_s, u"\\U000e0001"_s},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(printableText(text), shown) << shown.toStdString();
    }
}
