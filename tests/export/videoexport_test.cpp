// The export on real recordings: the demo card's motion-JPEG AVIs, and H.264 ones that FFmpeg
// makes, joined and then read back with ffprobe.
#include "export/videoexport.h"

#include "support/files.h"
#include "support/videos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// Parses "yyyy-MM-dd HH:mm:ss" and rebuilds the date and time through cameraTime, the kind of
// value planExport and savedRecordings are given.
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
        // s_h264 keeps them in the order they were made, so the tests below use index 0 and index
        // 1 as consecutive recordings.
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
        // The six characters after the P, yyMMdd, get "20" in front to name the day folder below
        // dl/, as the camera card lays them out.
        const QString path = downloads() + u'/' + u"20" + name.mid(1, 6) + u'/' + name;
        writeFile(path, readFile(source));
        return path;
    }
    QString downloads() const { return work.filePath(u"dl"_s); }
    QString target(const QString& name) const { return work.filePath(u"out/"_s + name); }

    // Lists the saved recordings for the window with savedRecordings, plans them and exports them;
    // exportVideo throws an ExportError when it fails, which expectFailure catches.
    ExportResult exportWindow(const QString& from, const QString& to, const QString& file)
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
        // Checked whether or not it threw: only the files in left may remain, so no temporary or
        // partial output is allowed.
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

    // Three recordings of 8 frames make 24. The duration is three times 2 s, 6000 ms, with nothing
    // added for the 6 s between the second and the third.
    const RemuxTotals totals = exportWindow(u"2026-12-11 07:00:00"_s, u"2026-12-11 09:00:00"_s, file);

    const VideoProbe p = probeVideo(file);
    EXPECT_EQ(p.format, u"matroska,webm"_s);
    EXPECT_EQ(p.codec, u"mjpeg"_s);
    EXPECT_EQ(p.frames, 24);
    EXPECT_NEAR(p.seconds, 6.0, 0.001); // the gap is said, not kept as dead time
    EXPECT_EQ(totals.frames, 24);
    EXPECT_EQ(totals.durationMs, 6000);
    // Packet hashes in order show that the frames are copied unchanged and in time order, not
    // re-encoded.
    EXPECT_EQ(packetHashes(file),
              packetHashes(s_mjpeg[0]) + packetHashes(s_mjpeg[1]) + packetHashes(s_mjpeg[2]));
    EXPECT_EQ(filesBelow(work.filePath(u"out"_s)), QStringList{u"yard.mkv"_s});
}

TEST_F(VideoExportTest, AWindowThatStartsInsideARecordingStartsThere)
{
    save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
    save(s_mjpeg[1], u"P261211_080002_080004.avi"_s);
    const QString file = target(u"yard.mkv"_s);

    // The window begins 1 s into the first recording and ends 1 s into the second. At 4 frames per
    // second that is frames 4 to 7 of one and 0 to 3 of the other: 8 frames over 2 s.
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
    // Two recordings of 20 frames make 40, since the window covers both whole.
    EXPECT_EQ(totals.frames, 40);

    const QString cut = target(u"cut.mp4"_s);
    const ExportPlan plan =
        planExport(savedRecordings(downloads(), at(u"2026-12-11 08:00:00"_s), at(u"2026-12-11 09:00:00"_s)),
                   at(u"2026-12-11 08:00:00"_s), at(u"2026-12-11 09:00:00"_s));
    // A copy of the same plan, with its first cut moved to 700 ms into the first recording.
    ExportPlan late = plan;
    late.pieces[0].fromMs = 700;
    exportVideo(late, cut);

    const VideoProbe whole = probeVideo(file);
    EXPECT_EQ(whole.format, u"mov,mp4,m4a,3gp,3g2,mj2"_s);
    EXPECT_EQ(whole.codec, u"h264"_s);
    EXPECT_EQ(whole.frames, 40);
    EXPECT_NEAR(whole.seconds, 4.0, 0.01);
    const VideoProbe p = probeVideo(cut);
    // With a key frame every 5 frames at 10 per second, the key frames sit at 0, 0.5, 1.0 s and so
    // on. A cut at 0.7 s starts at the one at 0.5 s and drops frames 0 to 4: 40 - 5 = 35 frames,
    // 3.5 s.
    EXPECT_EQ(p.frames, 35);
    EXPECT_NEAR(p.seconds, 3.5, 0.01);

    // A recording without an index (its header says it has none): the key frame is found by
    // reading it through once.
    QByteArray bare = readFile(s_h264[0]);
    // Drops the last idx1 chunk and everything after it, then rewrites the RIFF size at byte 4 as
    // the new length less its own 8-byte header.
    bare.truncate(bare.lastIndexOf("idx1"));
    qToLittleEndian<quint32>(quint32(bare.size() - 8), bare.data() + 4);
    // The header word that the comment above refers to lies 8 bytes past the start of "avih" (its
    // tag and size), then 12 more bytes into its data.
    const qsizetype flags = bare.indexOf("avih") + 8 + 12;
    // Clears bit 0x10 of that little-endian word and keeps the other bits.
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(bare.constData() + flags) & ~0x10u,
                             bare.data() + flags);
    writeFile(downloads() + u"/20261211/P261211_080000_080002.avi"_s, bare);
    const QString unindexed = target(u"unindexed.mp4"_s);
    exportVideo(late, unindexed);
    // The packets must match the indexed cut: the key frame before 0.7 s is found without an
    // index.
    EXPECT_EQ(packetHashes(unindexed).join(u" "_s).toStdString(),
              packetHashes(cut).join(u" "_s).toStdString());
}

TEST_F(VideoExportTest, APartThatIsNotWholeOrNoAviIsLeftOutAndTheOthersJoined)
{
    // What a playlist names is never opened: the watch sees every open of that file.
    const QString named = work.filePath(u"named.avi"_s);
    writeFile(named, readFile(s_mjpeg[2]));
    // inotify queues an event for every open of the watched file. The descriptor is non-blocking,
    // so read on an empty queue fails instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(named).constData(), IN_OPEN), 0);

    const QByteArray good = readFile(s_mjpeg[1]);
    struct Foreign
    {
        const char* what;
        QByteArray bytes;
    };
    // A minimal HLS playlist whose one segment is the local file being watched.
    const QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" +
                                QFile::encodeName(named) + "\n#EXT-X-ENDLIST\n";
    // Cuts one bare image out of a recording: from the first match of the first byte pattern to
    // the end of the first match of the second, hence the +2.
    QByteArray jpeg = readFile(s_mjpeg[1]);
    jpeg = jpeg.mid(jpeg.indexOf("\xff\xd8\xff"));
    jpeg = jpeg.left(jpeg.indexOf("\xff\xd9") + 2);
    // Each bad file sits between two good copies of the same first recording. It alone must be
    // left out, by its name and with a reason.
    for (const Foreign& f :
         {Foreign{"an HLS playlist naming a local file", playlist},
          Foreign{"garbage before motion-JPEG frames", QByteArray(4096, '\x5a') + jpeg + jpeg},
          Foreign{"a JPG renamed", jpeg}, Foreign{"zeros", QByteArray(good.size(), '\0')},
          Foreign{"cut in the middle of its frames", good.left(good.size() / 2)}, Foreign{"empty", {}}}) {
        SCOPED_TRACE(f.what);
        // Both folders are emptied, so yard.mkv does not already exist; an existing file would be
        // refused.
        QDir(downloads()).removeRecursively();
        QDir(work.filePath(u"out"_s)).removeRecursively();
        save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
        writeFile(downloads() + u"/20261211/P261211_080002_080004.avi"_s, f.bytes);
        save(s_mjpeg[0], u"P261211_080004_080006.avi"_s);
        const QString file = target(u"yard.mkv"_s);

        const ExportResult result = exportWindow(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, file);

        ASSERT_EQ(result.leftOut.size(), 1);
        EXPECT_EQ(result.leftOut[0].name, u"P261211_080002_080004.avi"_s);
        EXPECT_FALSE(result.leftOut[0].reason.isEmpty());
        // 8 frames from each of the two good copies.
        EXPECT_EQ(result.frames, 16);
        EXPECT_EQ(packetHashes(file), packetHashes(s_mjpeg[0]) + packetHashes(s_mjpeg[0]));
    }
    char events[4096];
    // read fails only if no open event was queued, meaning the file the playlist names was never
    // opened.
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the file a playlist names was opened";
    ::close(watch);
}

TEST_F(VideoExportTest, AWindowWithoutAFrameWritesNothing)
{
    // The name says ten seconds; the camera wrote two.
    save(s_mjpeg[0], u"P261211_080000_080010.avi"_s);
    // The file holds only 2 s, so a window from 08:00:05 finds no frame and fails with Failed.
    expectFailure(u"2026-12-11 08:00:05"_s, u"2026-12-11 08:00:10"_s, target(u"yard.mkv"_s),
                  ExportError::Kind::Failed, u"no frame"_s);
}

TEST_F(VideoExportTest, AKilledExportsFileIsRemovedByTheNextOneInItsFolder)
{
    save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
    QDir().mkpath(work.filePath(u"out"_s));
    // Two files named like an export's temporary file and one that is not. killed has no lock,
    // live gets one below, and other does not end in .export.
    const QString killed = target(u".yard.mkv.4242-0.export"_s);
    const QString live = target(u".gate.mkv.4243-0.export"_s);
    const QString other = target(u".notes.txt.part"_s);
    for (const QString& path : {killed, live, other}) {
        writeFile(path, "half a video");
    }
    // An export still running holds the lock on its file.
    const int held = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // With LOCK_NB the flock does not wait. The lock lasts until held is closed after the export.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    exportWindow(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, target(u"yard.mkv"_s));

    // The export in the same folder removes only the unlocked .export file and leaves other names
    // alone.
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(other));
    ::close(held);
}

TEST_F(VideoExportTest, RefusesWhatItCannotDoWithoutReEncodingAndWritesNothing)
{
    save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
    // MP4 cannot hold motion-JPEG, so the refusal points to .mkv. AVI is refused as a target
    // whatever the codec.
    expectFailure(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, target(u"yard.mp4"_s),
                  ExportError::Kind::Refused, u".mkv"_s);
    expectFailure(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, target(u"yard.avi"_s),
                  ExportError::Kind::Refused, u".mp4 or .mkv"_s);
    // An H.264 recording next to the motion-JPEG one: two codecs in one video cannot be joined
    // without re-encoding.
    save(s_h264[0], u"P261211_080002_080004.avi"_s);
    expectFailure(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, target(u"yard.mkv"_s),
                  ExportError::Kind::Refused, u"cannot be joined"_s);
    // Sound of two rates would need resampling.
    QDir(downloads()).removeRecursively();
    const QString low = work.filePath(u"low.avi"_s), high = work.filePath(u"high.avi"_s);
    // The same codecs, but sound at 8000 and at 16000 samples per second.
    makeRecording(low, u"libx264"_s, u"pcm_mulaw"_s, 0, 1, 8000);
    makeRecording(high, u"libx264"_s, u"pcm_mulaw"_s, 90, 1, 16000);
    save(low, u"P261211_080000_080001.avi"_s);
    save(high, u"P261211_080001_080002.avi"_s);
    expectFailure(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, target(u"yard.mkv"_s),
                  ExportError::Kind::Refused, u"resampling"_s);
}

TEST_F(VideoExportTest, AnExistingFileIsNotReplaced)
{
    save(s_mjpeg[0], u"P261211_080000_080002.avi"_s);
    const QString file = target(u"yard.mkv"_s);
    writeFile(file, "earlier");
    // left holds yard.mkv, so the earlier file is the only one allowed afterwards, and its bytes
    // must be unchanged.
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
    // Each progress report sets the piece number. stop asks to end once piece 2 was reported, so
    // the export throws before it is done.
    hooks.progress = [&](const ExportProgress& p) { pieces = p.piece; };
    hooks.stop = [&] { return pieces == 2; };
    EXPECT_THROW(exportVideo(planExport(savedRecordings(downloads(), from, to), from, to), file, hooks),
                 ExportError);
    EXPECT_EQ(pieces, 2);
    // Nothing remains in out/, not even a partial file.
    EXPECT_EQ(filesBelow(work.filePath(u"out"_s)), QStringList{});
}

// Each form of sound cameras record, joined from two recordings: the picture's packets as they
// were, the sound as long as the picture and starting with it.
struct SoundCase
{
    const char* what;
    QString video, sound;
    // Samples per second of the recorded sound; it also sets how long one AAC frame lasts in the
    // tolerance below.
    int rate;
    QString inMkv; // the sound written into .mkv
    QString inMp4; // and into .mp4; empty: MP4 does not hold the picture
};

class SoundExportTest : public VideoExportTest, public testing::WithParamInterface<SoundCase>
{
};

TEST_P(SoundExportTest, TheSoundGoesWithThePicture)
{
    const SoundCase& c = GetParam();
    const QString first = work.filePath(u"first.avi"_s), second = work.filePath(u"second.avi"_s);
    makeRecording(first, c.video, c.sound, 0, 2, c.rate);
    makeRecording(second, c.video, c.sound, 120, 2, c.rate);
    save(first, u"P261211_080000_080002.avi"_s);
    save(second, u"P261211_080002_080004.avi"_s);
    QStringList targets{u"yard.mkv"_s};
    if (!c.inMp4.isEmpty()) {
        targets.append(u"yard.mp4"_s);
    }
    for (const QString& name : targets) {
        SCOPED_TRACE(name.toStdString());
        const QString file = target(name);
        // The sound codec this target must hold. The motion-JPEG cases have only .mkv in targets.
        const QString written = name.endsWith(u".mkv") ? c.inMkv : c.inMp4;

        const ExportResult result = exportWindow(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, file);

        const QString note = u"sound converted from %1 to %2"_s.arg(c.sound, written);
        // A conversion note is expected only when the written codec differs from the recorded one.
        // For example, pcm_mulaw becomes pcm_s16le in .mkv and aac in .mp4.
        EXPECT_EQ(conversionNote(result.sound), written == c.sound ? QString() : note);
        EXPECT_TRUE(packetHashes(file) == packetHashes(first) + packetHashes(second))
            << "the picture changed";
        const StreamTimes picture = probeStream(file, u"v:0"_s);
        const StreamTimes sound = probeStream(file, u"a:0"_s);
        EXPECT_EQ(sound.codec, written);
        // Within a frame of the sound's own: AAC's are 1024 samples.
        const double frame = written == u"aac" ? 1024.0 / c.rate + 0.001 : 0.002;
        // The picture's length must be the sum of the two recordings' picture lengths, with
        // nothing added where they meet.
        const double summed = probeStream(first, u"v:0"_s).seconds + probeStream(second, u"v:0"_s).seconds;
        EXPECT_NEAR(picture.seconds, summed, 0.001);
        EXPECT_NEAR(sound.seconds, summed, frame);
        EXPECT_NEAR(sound.start, picture.start, frame);
    }
}

// Every input except AAC is converted: to PCM in .mkv and to AAC in .mp4. The motion-JPEG cases
// have no .mp4 target.
INSTANTIATE_TEST_SUITE_P(
    Cameras, SoundExportTest,
    testing::Values(
        SoundCase{"H.264 with G.711 mu-law", u"libx264"_s, u"pcm_mulaw"_s, 8000, u"pcm_s16le"_s, u"aac"_s},
        SoundCase{"H.264 with G.711 A-law", u"libx264"_s, u"pcm_alaw"_s, 8000, u"pcm_s16le"_s, u"aac"_s},
        SoundCase{"H.265 with IMA ADPCM", u"libx265"_s, u"adpcm_ima_wav"_s, 8000, u"pcm_s16le"_s, u"aac"_s},
        SoundCase{"motion-JPEG with PCM", u"mjpeg"_s, u"pcm_s16le"_s, 16000, u"pcm_s16le"_s, {}},
        SoundCase{"motion-JPEG with IMA ADPCM", u"mjpeg"_s, u"adpcm_ima_wav"_s, 8000, u"pcm_s16le"_s, {}},
        SoundCase{"H.264 with AAC", u"libx264"_s, u"aac"_s, 16000, u"aac"_s, u"aac"_s}),
    [](const testing::TestParamInfo<SoundCase>& param) { return "Case" + std::to_string(param.index); });

TEST_F(VideoExportTest, PartsWithoutSoundAreSilentAndACutKeepsTheSoundInStep)
{
    const QString loud = work.filePath(u"loud.avi"_s);
    // loud has mu-law sound, and s_h264[1] has none, which gives sound, silence, sound.
    makeRecording(loud, u"libx264"_s, u"pcm_mulaw"_s, 0);
    // Sound, none, sound: the silent part keeps its time in the sound.
    save(loud, u"P261211_080000_080002.avi"_s);
    save(s_h264[1], u"P261211_080002_080004.avi"_s);
    save(loud, u"P261211_080004_080006.avi"_s);
    for (const QString& name : {u"yard.mkv"_s, u"yard.mp4"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = target(name);
        exportWindow(u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, file);
        const StreamTimes picture = probeStream(file, u"v:0"_s);
        const StreamTimes sound = probeStream(file, u"a:0"_s);
        // 0.129 s is one 1024-sample AAC frame at 8000 samples per second plus 1 ms, as in the
        // sound cases above. .mkv must be within 2 ms.
        const double frame = name.endsWith(u".mp4") ? 0.129 : 0.002;
        EXPECT_NEAR(picture.seconds, 6.0, 0.001);
        EXPECT_NEAR(sound.seconds, 6.0, frame);
        EXPECT_NEAR(sound.start, picture.start, frame);
    }

    // 0.7 s into the first: the picture begins at its key frame at 0.5 s, and so does the sound.
    const QString cut = target(u"cut.mkv"_s);
    const QDateTime from = at(u"2026-12-11 08:00:00"_s), to = at(u"2026-12-11 08:00:05"_s);
    ExportPlan plan = planExport(savedRecordings(downloads(), from, to), from, to);
    // The same 700 ms cut starts the picture at the key frame at 0.5 s. The window ends at
    // 08:00:05, 1 s into the third recording: 1.5 + 2 + 1 = 4.5 s.
    plan.pieces[0].fromMs = 700;
    exportVideo(plan, cut);
    const StreamTimes picture = probeStream(cut, u"v:0"_s);
    const StreamTimes sound = probeStream(cut, u"a:0"_s);
    EXPECT_NEAR(picture.seconds, 4.5, 0.001);
    EXPECT_NEAR(sound.seconds, 4.5, 0.002);
    EXPECT_NEAR(sound.start, picture.start, 0.002);
}

} // namespace
} // namespace camsd
