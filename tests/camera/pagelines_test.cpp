/*
 * Checks two helpers for reading pages. splitOff cuts a text at the first occurrence of a
 * delimiter, moving what comes before it into a head and keeping the rest. pageLines breaks a page
 * into lines at CR, LF or CR LF and shortens any line longer than 4096 characters.
 */
#include "camera/pagelines.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

TEST(SplitOff, CutsTheHeadBeforeTheFirstDelimiterAndKeepsTheRest)
{
    struct Case
    {
        QString text;
        QString delimiter;
        QString head;
        QString rest;
    };
    // An empty delimiter, or one that is not found, leaves the whole text as the head and an empty
    // rest; matching is case-sensitive, so "b" does not find "B".
    const Case cases[] = {
        {u"a-b-c"_s, u"-"_s, u"a"_s, u"b-c"_s},
        {u"-abc"_s, u"-"_s, u""_s, u"abc"_s},
        {u"abc-"_s, u"-"_s, u"abc"_s, u""_s},
        {u"abc"_s, u"-"_s, u"abc"_s, u""_s},
        {u"abc"_s, u""_s, u"abc"_s, u""_s},
        {u""_s, u"-"_s, u""_s, u""_s},
        {u"a-B-c"_s, u"b"_s, u"a-B-c"_s, u""_s},
        {u"x href=\"/sd/a.jpg\">a</a> href=\"b\""_s, u"href=\""_s, u"x "_s,
         u"/sd/a.jpg\">a</a> href=\"b\""_s},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        // Preset so each case shows that splitOff overwrites the head, even with an empty one.
        QString head = u"old"_s;
        splitOff(text, c.delimiter, head);
        EXPECT_EQ(head, c.head) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST(SplitOff, RepeatedUntilTheTextIsEmptyGivesEveryPieceInOrder)
{
    const std::pair<QString, QStringList> cases[] = {
        {u"a-b-c"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {u"-a--b"_s, {u""_s, u"a"_s, u""_s, u"b"_s}},
        // A trailing delimiter empties the text: no empty piece after it.
        {u"a-"_s, {u"a"_s}},
        {u"abc"_s, {u"abc"_s}},
    };
    for (const auto& [source, pieces] : cases) {
        QString text = source;
        QString head;
        QStringList got;
        // The loop ends once the text is empty, so a trailing delimiter yields no empty last
        // piece, while leading and doubled delimiters yield empty pieces.
        while (!text.isEmpty()) {
            splitOff(text, u"-"_s, head);
            got.append(head);
        }
        EXPECT_EQ(got, pieces) << source.toStdString();
    }
}

TEST(PageLines, EveryKindOfBreakEndsALineAndTheFinalBreakOpensNone)
{
    // CR LF counts as one break, and a lone CR or LF as one each.
    const std::pair<QString, QStringList> cases[] = {
        {u""_s, {}},
        {u"a"_s, {u"a"_s}},
        {u"a\r\nb\r\nc"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {u"a\r\nb\r\n"_s, {u"a"_s, u"b"_s}},
        {u"a\rb\nc\r"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {u"a\r\n\r\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"\r\n"_s, {u""_s}},
        // LF CR is two breaks, CR CR LF too.
        {u"a\n\rb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a\r\r\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"\n\n"_s, {u""_s, u""_s}},
    };
    for (const auto& [source, lines] : cases) {
        EXPECT_EQ(pageLines(source), lines)
            << QString(source).replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s).toStdString();
    }
}

TEST(PageLines, ALongLineReadsAsItsFirst4096Characters)
{
    // 4095 + 2 + 903 = 5000 characters; cut at 4096, the line keeps every "x" and the "y", the
    // rest up to its break is dropped, and "last" still comes third.
    const QString longLine = QString(4095, u'x') + u"yz"_s + QString(903, u'w');
    ASSERT_EQ(longLine.size(), 5000);
    const QStringList lines = pageLines(u"first\r\n"_s + longLine + u"\r\nlast\r\n"_s);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], u"first"_s);
    EXPECT_EQ(lines[1], QString(4095, u'x') + u"y"_s);
    EXPECT_EQ(lines[2], u"last"_s);
}
