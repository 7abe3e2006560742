// The export on real recordings: the demo card's motion-JPEG AVIs, and H.264 ones that FFmpeg
// makes, joined and then read back with ffprobe.
#include "export/videoexport.h"

#include "support/files.h"
#include "support/videos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

QDateTime at(const QString& text)
{
    const QDateTime read = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    return cameraTime(read.date(), read.time());
}

class VideoExportTest : public testing::Test
{
protected:
    // Made once: the demo card's recordings (8 motion-JPEG frames at 4 per second, 2 s each) and
    // three H.264 ones (20 frames at 10 per second, a key frame every 5).
    static void SetUpTestSuite()
    {
        s_made = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_made->isValid());
        s_mjpeg = demoRecordings(s_made->filePath(u"card"_s));
        ASSERT_GE(s_mjpeg.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString out = s_made->filePath(u"h264-%1.avi"_s.arg(i));
            makeH264Recording(out, i * 90);
            s_h264.append(out);
        }
    }
    static void TearDownTestSuite() { s_made.reset(); }

    void SetUp() override { ASSERT_TRUE(work.isValid()); }

    // Saves a copy of source as the recording name into the day folder below the download folder.
    QString save(const QString& source, const QString& name)
    {
        const QString path = downloads() + u'/' + u"20" + name.mid(1, 6) + u'/' + name;
        writeFile(path, readFile(source));
        return path;
    }
    QString downloads() const { return work.filePath(u"dl"_s); }
    QString target(const QString& name) const { return work.filePath(u"out/"_s + name); }

    RemuxTotals exportWindow(const QString& from, const QString& to, const QString& file)
    {
        QDir().mkpath(work.filePath(u"out"_s));
        const ExportPlan plan = planExport(savedRecordings(downloads(), at(from), at(to)), at(from), at(to));
        return exportVideo(plan, file);
    }

    // The export fails with an error of that kind naming what, and leaves nothing in the target's folder.
    void expectFailure(const QString& from, const QString& to, const QString& file, ExportError::Kind kind,
                       const QString& what, const QStringList& left = {})
    {
        try {
            exportWindow(from, to, file);
            ADD_FAILURE() << "the export did not fail";
        } catch (const ExportError& e) {
            EXPECT_EQ(e.kind(), kind) << e.what();
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(what)) << e.what();
        }
        EXPECT_EQ(filesBelow(QFileInfo(file).absolutePath()), left);
    }

    QTemporaryDir work;
    static inline std::unique_ptr<QTemporaryDir> s_made;
    static inline QStringList s_mjpeg, s_h264;
};

TEST_F(VideoExportTest, JoinsTheRecordingsInTimeOrderWithEveryFrameAndTheirDuration)
{
    // Saved out of order, with 6 s between the second and the third.
    save(s_mjpeg[2], u"P261211_080010_080012.avi"_s);
    save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
    save(s_mjpeg[1], u"P261211_080002_080004.avi"_s);
    const QString file = target(u"yard.mkv"_s);

    const RemuxTotals totals = exportWindow(u"2026-12-11 07:00:00"_s, u"2026-12-11 09:00:00"_s, file);

    const VideoProbe p = probeVideo(file);
    EXPECT_EQ(p.format, u"matroska,webm"_s);
    EXPECT_EQ(p.codec, u"mjpeg"_s);
    EXPECT_EQ(p.frames, 24);
    EXPECT_NEAR(p.seconds, 6.0, 0.001); // the gap is said, not kept as dead time
    EXPECT_EQ(totals.frames, 24);
    EXPECT_EQ(totals.durationMs, 6000);
    EXPECT_EQ(packetHashes(file),
              packetHashes(s_mjpeg[0]) + packetHashes(s_mjpeg[1]) + packetHashes(s_mjpeg[2]));
    EXPECT_EQ(filesBelow(work.filePath(u"out"_s)), QStringList{u"yard.mkv"_s});
}

TEST_F(VideoExportTest, AWindowThatStartsInsideARecordingStartsThere)
{
    save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
    save(s_mjpeg[1], u"P261211_080002_080004.avi"_s);
    const QString file = target(u"yard.mkv"_s);

    exportWindow(u"2026-12-11 08:00:01"_s, u"2026-12-11 08:00:03"_s, file);

    // Every motion-JPEG frame is a key frame: the cut is at the frame.
    const QStringList first = packetHashes(s_mjpeg[0]);
    const QStringList second = packetHashes(s_mjpeg[1]);
    EXPECT_EQ(packetHashes(file), first.mid(4) + second.mid(0, 4));
    const VideoProbe p = probeVideo(file);
    EXPECT_EQ(p.frames, 8);
    EXPECT_NEAR(p.seconds, 2.0, 0.001);
}

TEST_F(VideoExportTest, H264GoesIntoMp4CutAtTheKeyFrameBeforeTheWindow)
{
    save(s_h264[0], u"P261211_080000_080002.avi"_s);
    save(s_h264[1], u"P261211_080002_080004.avi"_s);
    const QString file = target(u"yard.mp4"_s);

    // 0.7 s into the first: its key frame at 0.5 s is where the video begins.
    const RemuxTotals totals = exportWindow(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, file);
    EXPECT_EQ(totals.frames, 40);

    const QString cut = target(u"cut.mp4"_s);
    const ExportPlan plan =
        planExport(savedRecordings(downloads(), at(u"2026-12-11 08:00:00"_s), at(u"2026-12-11 09:00:00"_s)),
                   at(u"2026-12-11 08:00:00"_s), at(u"2026-12-11 09:00:00"_s));
    ExportPlan late = plan;
    late.pieces[0].fromMs = 700;
    exportVideo(late, cut);

    const VideoProbe whole = probeVideo(file);
    EXPECT_EQ(whole.format, u"mov,mp4,m4a,3gp,3g2,mj2"_s);
    EXPECT_EQ(whole.codec, u"h264"_s);
    EXPECT_EQ(whole.frames, 40);
    EXPECT_NEAR(whole.seconds, 4.0, 0.01);
    const VideoProbe p = probeVideo(cut);
    EXPECT_EQ(p.frames, 35);
    EXPECT_NEAR(p.seconds, 3.5, 0.01);
}

TEST_F(VideoExportTest, APartThatCannotBeReadFailsAndLeavesNothing)
{
    struct Corrupt
    {
        const char* what;
        QByteArray bytes;
    };
    const QByteArray good = readFile(s_mjpeg[1]);
    for (const Corrupt& c :
         {Corrupt{"zeros", QByteArray(good.size(), '\0')}, Corrupt{"cut inside its headers", good.left(100)},
          Corrupt{"cut in the middle of its frames", good.left(good.size() / 2)}, Corrupt{"empty", {}}}) {
        SCOPED_TRACE(c.what);
        QDir(downloads()).removeRecursively();
        save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
        writeFile(downloads() + u"/20261211/P261211_080002_080004.avi"_s, c.bytes);
        save(s_mjpeg[2], u"P261211_080004_080006.avi"_s);
        expectFailure(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, target(u"yard.mkv"_s),
                      ExportError::Kind::Failed, u"P261211_080002_080004.avi"_s);
    }
}

TEST_F(VideoExportTest, RefusesWhatItCannotDoWithoutReEncodingAndWritesNothing)
{
    save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
    expectFailure(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, target(u"yard.mp4"_s),
                  ExportError::Kind::Refused, u".mkv"_s);
    expectFailure(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, target(u"yard.avi"_s),
                  ExportError::Kind::Refused, u".mp4 or .mkv"_s);
    save(s_h264[0], u"P261211_080002_080004.avi"_s);
    expectFailure(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, target(u"yard.mkv"_s),
                  ExportError::Kind::Refused, u"cannot be joined"_s);
}

TEST_F(VideoExportTest, AnExistingFileIsNotReplaced)
{
    save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
    const QString file = target(u"yard.mkv"_s);
    writeFile(file, "earlier");
    expectFailure(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, file, ExportError::Kind::Refused,
                  u"exists"_s, {u"yard.mkv"_s});
    EXPECT_EQ(readFile(file), "earlier");
}

TEST_F(VideoExportTest, AStopLeavesNothing)
{
    save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
    save(s_mjpeg[1], u"P261211_080002_080004.avi"_s);
    const QString file = target(u"yard.mkv"_s);
    QDir().mkpath(work.filePath(u"out"_s));
    const QDateTime from = at(u"2026-12-11 08:00:00"_s), to = at(u"2026-12-11 09:00:00"_s);
    int pieces = 0;
    ExportHooks hooks;
    hooks.progress = [&](const ExportProgress& p) { pieces = p.piece; };
    hooks.stop = [&] { return pieces == 2; };
    EXPECT_THROW(exportVideo(planExport(savedRecordings(downloads(), from, to), from, to), file, hooks),
                 ExportError);
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(filesBelow(work.filePath(u"out"_s)), QStringList{});
}

} // namespace
} // namespace camsd
