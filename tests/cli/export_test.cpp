// camsd-cli export as a user runs it: against fakecam holding the demo card's recordings, with
// settings and folders of the test's own, in-process on buffers.
#include "cli/invocation.h"
#include "cli/run.h"
#include "support/card.h"
#include "support/cli.h"
#include "support/fakecam.h"
#include "support/files.h"
#include "support/videos.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// The day every card index, card folder and downloads subfolder in these tests is named after.
const QString Day = u"20250611"_s;

// The demo recordings are built once per suite in one temporary folder that every test reads,
// while each test gets a fresh work folder of its own for settings, downloads and outputs.
class ExportCliTest : public testing::Test
{
protected:
    // At least four recordings are required because record() and the tests read s_recordings by
    // index up to 3.
    static void SetUpTestSuite()
    {
        s_demo = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_demo->isValid());
        s_recordings = demoRecordings(s_demo->filePath(u"card"_s));
        ASSERT_GE(s_recordings.size(), 4);
    }
    // Resetting deletes the QTemporaryDir and, with it, the demo recordings.
    static void TearDownTestSuite() { s_demo.reset(); }

    // The downloads folder has to exist before any test writes saved recordings into it.
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(downloads()));
    }

    QString downloads() const { return work.filePath(u"dl"_s); }
    QString output(const QString& name) const { return work.filePath(name); }

    // The card: demo recordings under the names given, in its index.
    void record(TestCard& card, const QStringList& names)
    {
        // The i-th name gets the i-th demo recording's bytes, so names may hold at most as many
        // entries as s_recordings.
        QList<QByteArray> index;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString path = u"/sd/%1/record000/%2"_s.arg(Day, names[i]);
            // mid(4) drops the leading "/sd/", so the file is stored relative to the card's root,
            // while the index entry keeps the full path.
            card.writeFile(path.mid(4), readFile(s_recordings[i]));
            index.append(dayIndexRecordFor(path));
        }
        card.writeDayIndex(Day, index);
    }

    // Writes a settings file for the camera at address with downloads() as its folder and returns
    // its path, which is then given to --settings.
    QString settings(const QString& address, const QString& file = u"camsd.ini"_s)
    {
        return writeCameraSettings(work.filePath(file), {.address = address, .directory = downloads()});
    }

    // Every run goes through runCli with the same setup built for 2025-06-12, the day after Day.
    CliRun run(const QStringList& args) { return runCli(args, quickSetup(QDate(2025, 6, 12))); }

    // Export arguments for a window on 2025-06-11, the date Day names; from and to are given as
    // clock times only.
    QStringList window(const QString& from, const QString& to) const
    {
        return {u"export"_s, u"--from"_s, u"2025-06-11 "_s + from, u"--to"_s, u"2025-06-11 "_s + to};
    }

    QTemporaryDir work;
    static inline std::unique_ptr<QTemporaryDir> s_demo;
    static inline QStringList s_recordings;
};

// Each demo recording holds 8 frames over 2 s. The window 08:00 to 08:30 takes the first three
// names and leaves out 09:00, so the join has 24 frames and lasts 6.0 s.
TEST_F(ExportCliTest, SavesTheWindowFirstThenJoinsItAndSaysTheGap)
{
    TestCard card;
    record(card, {u"P250611_080000_080002.avi"_s, u"P250611_080002_080004.avi"_s,
                  u"P250611_080010_080012.avi"_s, u"P250611_090000_090002.avi"_s});
    FakeCam cam(card.root());
    const QString ini = settings(cam.address());
    const QString file = output(u"yard.mkv"_s);

    const CliRun r =
        run(QStringList{u"--settings"_s, ini} + window(u"08:00"_s, u"08:30"_s) + QStringList{u"-o"_s, file});

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The gap is measured from the end of the second recording to the start of the third: 08:00:04
    // to 08:00:10 is 0:00:06.
    EXPECT_EQ(r.out, u"saved 3, failed 0, skipped 0, without a time span 0\n"
                     u"gap of 0:00:06 between P250611_080002_080004.avi and P250611_080010_080012.avi\n"
                     u"wrote %1: 3 recording(s), 24 frames, 6.0 s\n"_s.arg(file));
    EXPECT_EQ(r.err, u""_s);
    // The recording after the window was neither fetched nor joined.
    EXPECT_EQ(filesBelow(downloads() + u'/' + Day).filter(u".avi"_s),
              (QStringList{u"P250611_080000_080002.avi"_s, u"P250611_080002_080004.avi"_s,
                           u"P250611_080010_080012.avi"_s}));
    const VideoProbe p = probeVideo(file);
    EXPECT_EQ(p.frames, 24);
    EXPECT_NEAR(p.seconds, 6.0, 0.001);

    // Once more, into the same name: refused, the first untouched.
    const QByteArray first = readFile(file);
    const CliRun again =
        run(QStringList{u"--settings"_s, ini} + window(u"08:00"_s, u"08:30"_s) + QStringList{u"-o"_s, file});
    // An existing output name is refused as bad usage, status 2, and its bytes stay as they were.
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.err.contains(u"exists: it is not replaced"_s)) << again.err.toStdString();
    EXPECT_EQ(readFile(file), first);

    // What is saved needs no camera: from the middle of the first recording on.
    cam.stop();
    const QString cut = output(u"cut.mkv"_s);
    // With the camera stopped and --saved-only, the run reads the downloads folder. The window
    // 08:00:01 to 08:00:03 takes the last second of the first recording and the first second of
    // the second: 2 recordings, 8 frames, 2.0 s.
    const CliRun saved = run(QStringList{u"--settings"_s, ini, u"--saved-only"_s} +
                             window(u"08:00:01"_s, u"08:00:03"_s) + QStringList{u"--output"_s, cut});
    EXPECT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    EXPECT_EQ(saved.out, u"wrote %1: 2 recording(s), 8 frames, 2.0 s\n"_s.arg(cut));
    EXPECT_EQ(probeVideo(cut).frames, 8);
}

TEST_F(ExportCliTest, ARecordingThatIsNotWholeIsLeftOutAndTheRunFails)
{
    // The second file is 4096 zero bytes under a recording's name, so it cannot be read as video.
    writeFile(downloads() + u'/' + Day + u"/P250611_080000_080002.avi"_s, readFile(s_recordings[0]));
    writeFile(downloads() + u'/' + Day + u"/P250611_080002_080004.avi"_s, QByteArray(4096, '\0'));
    const QString file = output(u"out/yard.mkv"_s);
    QDir().mkpath(QFileInfo(file).path());

    const CliRun r = run(QStringList{u"--settings"_s, settings(u"127.0.0.1:1"_s), u"--saved-only"_s} +
                         window(u"08:00"_s, u"08:30"_s) + QStringList{u"-o"_s, file});

    // Status 1: the whole recording is still written, the broken one is named on err, and the
    // output's packets match the first recording's exactly.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(u"camsd-cli: left out P250611_080002_080004.avi: "_s))
        << r.err.toStdString();
    EXPECT_EQ(r.out, u"wrote %1: 1 recording(s), 8 frames, 2.0 s\n"_s.arg(file));
    EXPECT_EQ(packetHashes(file), packetHashes(s_recordings[0]));
}

TEST_F(ExportCliTest, AWindowWithoutAFrameFailsAndWritesNothing)
{
    // Named for ten seconds, two recorded.
    writeFile(downloads() + u'/' + Day + u"/P250611_080000_080010.avi"_s, readFile(s_recordings[0]));
    const QString file = output(u"out/yard.mkv"_s);
    QDir().mkpath(QFileInfo(file).path());

    // The window 08:00:05 to 08:00:10 lies inside the span the name gives, but after the 2 s of
    // frames the file holds.
    const CliRun r = run(QStringList{u"--settings"_s, settings(u"127.0.0.1:1"_s), u"--saved-only"_s} +
                         window(u"08:00:05"_s, u"08:00:10"_s) + QStringList{u"-o"_s, file});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"no frame of the window: nothing written to "_s + file))
        << r.err.toStdString();
    EXPECT_EQ(r.out, u""_s);
    // Not even an unfinished file is left in the output's folder.
    EXPECT_EQ(entriesBelow(QFileInfo(file).path()), QStringList{});
}

// The night summer time ends, under the zone of a camera that records it: the five recordings
// around 03:00 are all joined, in the order they were recorded.
TEST_F(ExportCliTest, TheNightTheClockGoesBackKeepsEveryRecordingInOrder)
{
    // In this zone, on 2025-10-26, the clock goes from 03:00 back to 02:00. Sorted by name, 020500
    // would come before 024500; the expected hashes follow the list order, which is the order of
    // recording.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    const QString day = u"20251026"_s;
    const QStringList names = {u"P251026_024500_025500.avi"_s, u"P251026_025500_020500.avi"_s,
                               u"P251026_020500_021500.avi"_s, u"P251026_021500_022500.avi"_s,
                               u"P251026_022500_023500.avi"_s};
    QStringList expected;
    // i % size reuses the demo recordings when there are more names than recordings.
    for (qsizetype i = 0; i < names.size(); ++i) {
        writeFile(downloads() + u'/' + day + u'/' + names[i],
                  readFile(s_recordings[i % s_recordings.size()]));
        expected += packetHashes(s_recordings[i % s_recordings.size()]);
    }
    const QString file = output(u"night.mkv"_s);

    const CliRun r =
        run({u"--settings"_s, settings(u"127.0.0.1:1"_s), u"--saved-only"_s, u"export"_s, u"--from"_s,
             u"2025-10-26 01:00"_s, u"--to"_s, u"2025-10-26 05:00"_s, u"-o"_s, file});

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(u"left out"_s)) << r.out.toStdString();
    // 5 recordings of 8 frames each make 40.
    EXPECT_TRUE(r.out.contains(u"wrote %1: 5 recording(s), 40 frames"_s.arg(file))) << r.out.toStdString();
    EXPECT_EQ(packetHashes(file), expected);
    // Unset, so later tests in the same process run under the default zone again.
    qunsetenv("TZ");
    ::tzset();
}

TEST_F(ExportCliTest, WhatAKilledExportLeftIsRemovedByTheNextSync)
{
    TestCard card;
    record(card, {u"P250611_080000_080002.avi"_s});
    FakeCam cam(card.root());
    // A hidden file in the downloads folder with the name this test gives to what an interrupted
    // export leaves behind; the sync that follows has to delete it.
    const QString killed = downloads() + u"/.yard.mkv.4242-0.export"_s;
    writeFile(killed, "half a video");

    const CliRun r = run({u"--settings"_s, settings(cam.address()), u"sync"_s});

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(killed));
}

TEST_F(ExportCliTest, NothingInTheWindowWritesNothing)
{
    writeFile(downloads() + u'/' + Day + u"/P250611_080000_080002.avi"_s, readFile(s_recordings[0]));
    const QString file = output(u"yard.mkv"_s);
    // The only saved recording is at 08:00, well before a window of 10:00 to 11:00.
    const CliRun r = run(QStringList{u"--settings"_s, settings(u"127.0.0.1:1"_s), u"--saved-only"_s} +
                         window(u"10:00"_s, u"11:00"_s) + QStringList{u"-o"_s, file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"no saved recording overlaps the window"_s)) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(ExportCliTest, OneCameraOfTheCamerasFolder)
{
    // Two camera files: yard.ini comes from settings(), and gate.ini is written by hand with CRLF
    // line ends and only a URL. --camera picks one of them by its name without ".ini".
    QDir().mkpath(work.filePath(u"cameras"_s));
    settings(u"127.0.0.1:1"_s, u"cameras/yard.ini"_s);
    writeFile(work.filePath(u"cameras/gate.ini"_s), "[IP_Cam]\r\nURL=127.0.0.1:1\r\n");
    writeFile(downloads() + u'/' + Day + u"/P250611_080000_080002.avi"_s, readFile(s_recordings[0]));
    const QString file = output(u"yard.mkv"_s);
    const QStringList args = QStringList{u"--cameras"_s, work.filePath(u"cameras"_s), u"--saved-only"_s} +
                             window(u"08:00"_s, u"08:30"_s) + QStringList{u"-o"_s, file};

    const CliRun r = run(args + QStringList{u"--camera"_s, u"yard"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Named as every camera's lines of --cameras are.
    EXPECT_EQ(r.out, u"yard: wrote %1: 1 recording(s), 8 frames, 2.0 s\n"_s.arg(file));

    // There is no porch.ini: the call is refused with status 2, and the message names the file it
    // looked for.
    const CliRun missing = run(args + QStringList{u"--camera"_s, u"porch"_s});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(u"porch.ini"_s)) << missing.err.toStdString();
}

TEST_F(ExportCliTest, TheHelpDescribesTheCommandAndItsOptions)
{
    const CliRun r = run({u"--help"_s});
    EXPECT_EQ(r.exitCode, 0);
    for (const QString& words :
         {u"export --from TIME --to TIME -o FILE [--saved-only]"_s, u"-o, --output FILE"_s, u"--saved-only"_s,
          u"--camera NAME"_s, u"gap of"_s, u"converted from A to B"_s}) {
        EXPECT_TRUE(r.out.contains(words)) << words.toStdString();
    }
}

// The arguments after the program name, and part of the message the refusal must carry.
struct UsageCase
{
    QStringList args;
    QString reason;
};

class ExportUsageTest : public testing::TestWithParam<UsageCase>
{
};

// A call counts as refused only if parseArguments throws a Failure with status ExitUsage;
// returning normally fails the test.
TEST_P(ExportUsageTest, IsRefusedWithItsReason)
{
    try {
        cli::parseArguments(QStringList{u"camsd-cli"_s} + GetParam().args);
        ADD_FAILURE() << "accepted";
    } catch (const cli::Failure& f) {
        EXPECT_EQ(f.status(), cli::ExitUsage);
        EXPECT_TRUE(QString::fromStdString(f.what()).contains(GetParam().reason)) << f.what();
    }
}

// A valid one-hour window, so that each case that includes it is refused for its own reason alone.
const QStringList Window = {u"--from"_s, u"2025-06-11 08:00"_s, u"--to"_s, u"2025-06-11 09:00"_s};

// The cases cover a missing window, a missing output, a ".avi" output, a stray DAY, --camera
// without --cameras and the reverse, a camera name with a path in it, and export-only options
// given to save.
INSTANTIATE_TEST_SUITE_P(
    Calls, ExportUsageTest,
    testing::Values(
        UsageCase{{u"export"_s, u"-o"_s, u"a.mkv"_s}, u"export wants --from and --to"_s},
        UsageCase{QStringList{u"export"_s} + Window, u"export wants -o FILE"_s},
        UsageCase{QStringList{u"export"_s, u"-o"_s, u"a.avi"_s} + Window, u"must end in .mp4 or .mkv"_s},
        UsageCase{QStringList{u"export"_s, u"20250611"_s, u"-o"_s, u"a.mkv"_s}, u"too many arguments"_s},
        UsageCase{QStringList{u"export"_s, u"-o"_s, u"a.mkv"_s, u"--camera"_s, u"yard"_s} + Window,
                  u"--camera goes with --cameras"_s},
        UsageCase{QStringList{u"export"_s, u"-o"_s, u"a.mkv"_s, u"--cameras"_s, u"c"_s} + Window,
                  u"wants --camera NAME"_s},
        UsageCase{
            QStringList{u"export"_s, u"-o"_s, u"a.mkv"_s, u"--cameras"_s, u"c"_s, u"--camera"_s, u"../x"_s} +
                Window,
            u"--camera wants the name"_s},
        UsageCase{{u"save"_s, u"--saved-only"_s}, u"--saved-only belongs to export"_s},
        UsageCase{{u"save"_s, u"-o"_s, u"a.mkv"_s}, u"--output belongs to export"_s}));

} // namespace
} // namespace camsd
