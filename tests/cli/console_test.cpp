// What camsd-cli prints, in-process: results on one stream, messages and the progress line on the
// other, and never the password.
#include "cli/console.h"
#include "cli/run.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd::cli {
namespace {

// Two in-memory buffers that a Console writes into, opened for writing at construction so every
// write lands in their data and can be read back whole.
struct Streams
{
    QBuffer out, err;
    Streams()
    {
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
    }
    // Decodes everything written so far as UTF-8; tests compare whole streams, so every newline
    // and escape sequence counts.
    QString outText() const { return QString::fromUtf8(out.data()); }
    QString errText() const { return QString::fromUtf8(err.data()); }
};

// Item 2 of 5, with numbers chosen so the drawn line reads "1.2 MB of 3.4 MB  850 kB/s  0:03
// left", as the terminal case below expects.
TransferProgress halfway()
{
    TransferProgress p;
    p.itemNumber = 2;
    p.itemCount = 5;
    p.fileName = u"P250611_080000_081000.avi"_s;
    p.received = 1'200'000;
    p.size = 3'400'000;
    p.bytesPerSecond = 850'000;
    p.secondsLeft = 3;
    return p;
}

TEST(ConsoleTest, ResultsGoToOutAndMessagesToErrWithTheProgramName)
{
    Streams s;
    // The boolean decides whether the progress line is drawn at all and the number is the width it
    // is cut to, as the progress test below shows with false/80, true/200 and true/21.
    Console console(s.out, s.err, false, 80);
    console.out(u"20250611"_s);
    console.error(u"cannot fetch the index of 20250611: HTTP 404"_s);
    // out() ends each result with a newline; error() also puts "camsd-cli: " in front of the
    // message.
    EXPECT_EQ(s.outText(), u"20250611\n"_s);
    EXPECT_EQ(s.errText(), u"camsd-cli: cannot fetch the index of 20250611: HTTP 404\n"_s);
}

TEST(ConsoleTest, ThePasswordIsRedactedAsTypedAndAsItStandsInAnAddress)
{
    // The password holds @, :, / and #, which all change under percent-encoding, so the typed form
    // and the form inside an address differ and both must be caught.
    const QString password = u"p@ss:w/rd#1"_s;
    const QString encoded = u"p%40ss%3Aw%2Frd%231"_s;
    Streams s;
    // Width 200 keeps the progress line from being cut before the password in its label reaches
    // the stream.
    Console console(s.out, s.err, true, 200);
    console.setSecret(password);
    console.out(u"http://admin:"_s + encoded + u"@cam/sd/"_s);
    console.error(u"login "_s + password + u" refused"_s);
    TransferProgress p = halfway();
    console.progress(u"save "_s + password + u": "_s, p);
    console.endProgress();
    // Out holds the address and err holds the message and the progress line; each must hold
    // neither form of the password and must show "***" in its place.
    for (const QString& text : {s.outText(), s.errText()}) {
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
        EXPECT_FALSE(text.contains(encoded)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"***"_s)) << text.toStdString();
    }
}

TEST(ConsoleTest, TheProgressLineIsDrawnOnATerminalOnlyAndCutToItsWidth)
{
    {
        // Not a terminal: progress() writes nothing at all, while results still reach out.
        Streams s;
        Console console(s.out, s.err, false, 80);
        console.progress({}, halfway());
        console.out(u"done"_s);
        EXPECT_TRUE(s.errText().isEmpty());
        EXPECT_EQ(s.outText(), u"done\n"_s);
    }
    {
        Streams s;
        Console console(s.out, s.err, true, 200);
        console.progress({}, halfway());
        // "\r" returns to the start of the line and "\x1b[K" clears whatever a longer earlier line
        // left to its right.
        EXPECT_EQ(s.errText(),
                  u"\rfile 2 of 5  P250611_080000_081000.avi  1.2 MB of 3.4 MB  850 kB/s  0:03 left\x1b[K"_s);
        // A message first erases the progress line, so that it starts on a clean line.
        console.error(u"oops"_s);
        // The first "\x1b[K" ends the progress line drawn above; the "\r\x1b[K" after it is the
        // erase written before the message.
        EXPECT_TRUE(s.errText().endsWith(u"\x1b[K\r\x1b[Kcamsd-cli: oops\n"_s)) << s.errText().toStdString();
    }
    {
        Streams s;
        Console console(s.out, s.err, true, 21);
        console.progress({}, halfway());
        // The last column stays empty: some terminals wrap there.
        EXPECT_EQ(s.errText(), u"\rfile 2 of 5  P250611\x1b[K"_s);
    }
}

TEST(ConsoleTest, RunAnswersHelpVersionAndBadUsageInProcess)
{
    {
        Streams s;
        Console console(s.out, s.err, false, 80);
        // run() returns the exit status: 0 for help and version. CAMSD_VERSION is joined to the
        // adjacent literals, so it has to be a string literal.
        EXPECT_EQ(run({u"camsd-cli"_s, u"--version"_s}, console), 0);
        EXPECT_EQ(s.outText(), u"camsd-cli " CAMSD_VERSION "\n"_s);
    }
    {
        Streams s;
        Console console(s.out, s.err, false, 80);
        EXPECT_EQ(run({u"camsd-cli"_s, u"--help"_s}, console), 0);
        EXPECT_TRUE(s.outText().startsWith(u"Usage: camsd-cli"_s));
        EXPECT_TRUE(s.errText().isEmpty());
    }
    {
        Streams s;
        Console console(s.out, s.err, false, 80);
        // 2025-02-30 does not exist, so the call is refused as bad usage with status 2, nothing on
        // out and a pointer to --help on err.
        EXPECT_EQ(run({u"camsd-cli"_s, u"list"_s, u"20250230"_s}, console), 2);
        EXPECT_TRUE(s.outText().isEmpty());
        EXPECT_EQ(s.errText(),
                  u"camsd-cli: DAY \"20250230\" is not a day (yyyymmdd) (see camsd-cli --help)\n"_s);
    }
}

} // namespace
} // namespace camsd::cli
