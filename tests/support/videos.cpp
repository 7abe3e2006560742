/*
 * Makes test videos with ffmpeg and reads them back with ffprobe, running both through runTool,
 * which turns any failure into a test failure and empty output. Recordings come either from
 * fakecam's demo mode or from ffmpeg's lavfi test sources. The probes parse ffprobe's text output
 * line by line. packetHashes uses probeStream's codec to decide whether H.264 and H.265 packets
 * are first rewritten as start-code-framed NAL units, so the same video hashes alike whichever
 * framing its container uses.
 */
#include "support/videos.h"

#include "support/fakecam.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The program's standard output; a test failure and "" when it cannot be run or fails.
QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // The bound is two minutes; a timeout, a crash and a non-zero exit all count as failure, and
    // the message carries stderr plus Qt's error string.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(u' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString() << p.errorString().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The NAL units of an H.264 or H.265 packet, each after a 0 0 1 of our own, whether the packet
// frames them with start codes (as AVI holds them) or with 4-byte lengths (as MP4 and Matroska do).
QByteArray nalUnits(const QByteArray& packet)
{
    QByteArray units;
    // A 3- or 4-byte start code at the front marks the start-code form; anything else is read as
    // 4-byte big-endian lengths.
    if (packet.startsWith(QByteArray("\0\0\1", 3)) || packet.startsWith(QByteArray("\0\0\0\1", 4))) {
        qsizetype at = packet.indexOf(QByteArray("\0\0\1", 3));
        while (at >= 0) {
            const qsizetype from = at + 3;
            qsizetype next = packet.indexOf(QByteArray("\0\0\1", 3), from);
            qsizetype end = next < 0 ? packet.size() : next;
            // A start code of four bytes leaves its first zero at the end of the unit before.
            while (next >= 0 && end > from && packet.at(end - 1) == '\0') {
                // Only units followed by another start code are trimmed, so the packet's last unit
                // keeps all its bytes.
                --end;
            }
            units += QByteArray("\0\0\1", 3) + packet.mid(from, end - from);
            at = next;
        }
        return units;
    }
    // The loop stops when fewer than 4 bytes remain, so a tail shorter than a length field is
    // dropped.
    for (qsizetype at = 0; at + 4 <= packet.size();) {
        const auto* b = reinterpret_cast<const unsigned char*>(packet.constData() + at);
        // The length is big-endian: bytes 00 00 01 2c give 300, so the unit is the 300 bytes after
        // the prefix and the next length starts 304 bytes on; mid clamps a length that runs past
        // the end.
        const qsizetype length = qsizetype(b[0]) << 24 | qsizetype(b[1]) << 16 | qsizetype(b[2]) << 8 | b[3];
        units += QByteArray("\0\0\1", 3) + packet.mid(at + 4, length);
        at += 4 + length;
    }
    return units;
}

} // namespace

QStringList demoRecordings(const QString& folder)
{
    {
        // The scope makes fakecam start and stop before the folder is listed; with an empty root,
        // --demo names where the card goes.
        FakeCam demo({}, {u"--demo"_s, folder});
    }
    QStringList paths;
    // Only .avi files are collected, subfolders included; sorting afterwards makes the order
    // independent of the file system.
    QDirIterator it(folder, {u"*.avi"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths.append(it.next());
    }
    paths.sort();
    return paths;
}

void makeH264Recording(const QString& path, int hue)
{
    runTool(u"ffmpeg"_s, {u"-v"_s,
                          u"error"_s,
                          u"-y"_s,
                          u"-f"_s,
                          u"lavfi"_s,
                          u"-i"_s,
                          u"testsrc=size=160x120:rate=10:duration=2"_s,
                          u"-vf"_s,
                          u"hue=h=%1"_s.arg(hue),
                          u"-c:v"_s,
                          u"libx264"_s,
                          u"-g"_s,
                          u"5"_s,
                          u"-keyint_min"_s,
                          u"5"_s,
                          u"-sc_threshold"_s,
                          u"0"_s,
                          u"-bf"_s,
                          u"0"_s,
                          u"-pix_fmt"_s,
                          u"yuv420p"_s,
                          path});
}

void makeRecording(const QString& path, const QString& video, const QString& sound, int hue, int seconds,
                   int rate)
{
    QStringList args{u"-v"_s,
                     u"error"_s,
                     u"-y"_s,
                     u"-f"_s,
                     u"lavfi"_s,
                     u"-i"_s,
                     u"testsrc=size=160x120:rate=10:duration=%1"_s.arg(seconds)};
    // The tone's frequency follows hue (300 + hue Hz), so recordings of different hues differ in
    // sound as well.
    if (!sound.isEmpty()) {
        args << u"-f"_s << u"lavfi"_s << u"-i"_s
             << u"sine=frequency=%1:sample_rate=%2:duration=%3"_s.arg(300 + hue).arg(rate).arg(seconds);
    }
    args << u"-vf"_s << u"hue=h=%1"_s.arg(hue) << u"-c:v"_s << video << u"-g"_s << u"5"_s;
    // libx264 gets key frames exactly every 5 frames, no scene-cut key frames and no B-frames, so
    // decoding order equals presentation order; other encoders get only -g 5.
    if (video == u"libx264") {
        args << u"-keyint_min"_s << u"5"_s << u"-sc_threshold"_s << u"0"_s << u"-bf"_s << u"0"_s;
    } else if (video == u"libx265") {
        // FFmpeg has no tag of its own for H.265 in AVI: the one cameras write.
        args << u"-tag:v"_s << u"HEVC"_s << u"-x265-params"_s
             << u"log-level=error:keyint=5:min-keyint=5:scenecut=0:bframes=0"_s;
    }
    // Motion JPEG takes the full-range yuvj420p pixel format; the other encoders take yuv420p.
    args << u"-pix_fmt"_s << (video == u"mjpeg" ? u"yuvj420p"_s : u"yuv420p"_s);
    if (!sound.isEmpty()) {
        args << u"-c:a"_s << sound;
    }
    runTool(u"ffmpeg"_s, args << path);
}

StreamTimes probeStream(const QString& path, const QString& stream)
{
    StreamTimes t;
    // The codec name is printed bare, e.g. "h264", and trimmed of its newline; a missing stream
    // gives "".
    t.codec = runTool(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-select_streams"_s, stream, u"-show_entries"_s,
                                     u"stream=codec_name"_s, u"-of"_s, u"default=nw=1:nk=1"_s, path})
                  .trimmed();
    // Each packet gives one CSV line: pts_time,dts_time,duration_time.
    const QStringList packets =
        runTool(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-select_streams"_s, stream, u"-show_entries"_s,
                               u"packet=pts_time,dts_time,duration_time"_s, u"-of"_s, u"csv=p=0"_s, path})
            .split(u'\n', Qt::SkipEmptyParts);
    double end = 0;
    double last = 0;
    for (const QString& line : packets) {
        const QStringList f = line.split(u',');
        if (f.size() < 3) {
            continue;
        }
        // An AVI gives its H.264 frames no presentation time: their decoding time is it.
        const double pts = f[0] == u"N/A" ? f[1].toDouble() : f[0].toDouble();
        // Matroska gives a motion-JPEG frame no duration of its own: it lasts as long as the one before.
        const double duration = f[2] == u"N/A" ? pts - last : f[2].toDouble();
        // start is the smallest pts, not just the first one; the first line seeds it because start
        // begins at -1.
        if (&line == &packets.constFirst() || pts < t.start) {
            t.start = pts;
        }
        last = pts;
        // For example, packets at 0.0 and 0.1, each lasting 0.1 s, give start 0.0, end 0.2 and
        // seconds 0.2.
        end = std::max(end, pts + duration);
    }
    // With no packets, both start and seconds stay at -1.
    if (!packets.isEmpty()) {
        t.seconds = end - t.start;
    }
    return t;
}

VideoProbe probeVideo(const QString& path)
{
    // -count_frames decodes the stream so that nb_read_frames is filled in; nw=1 prints bare
    // key=value lines.
    const QStringList lines =
        runTool(u"ffprobe"_s,
                {u"-v"_s, u"error"_s, u"-select_streams"_s, u"v:0"_s, u"-count_frames"_s, u"-show_entries"_s,
                 u"stream=codec_name,nb_read_frames:format=format_name,duration"_s, u"-of"_s,
                 u"default=nw=1"_s, path})
            .split(u'\n', Qt::SkipEmptyParts);
    VideoProbe p;
    for (const QString& line : lines) {
        const QString key = line.section(u'=', 0, 0);
        // section keeps everything after the first '=', so a value that contains '=' stays whole;
        // the only duration requested is the format's.
        const QString value = line.section(u'=', 1);
        if (key == u"format_name") {
            p.format = value;
        } else if (key == u"codec_name") {
            p.codec = value;
        } else if (key == u"nb_read_frames") {
            p.frames = value.toLongLong();
        } else if (key == u"duration") {
            p.seconds = value.toDouble();
        }
    }
    return p;
}

QStringList packetHashes(const QString& path)
{
    const QString codec = probeStream(path, u"v:0"_s).codec;
    const bool units = codec == u"h264" || codec == u"hevc";
    const QStringList lines =
        runTool(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-select_streams"_s, u"v:0"_s, u"-show_entries"_s,
                               u"packet=data"_s, u"-show_data"_s, path})
            .split(u'\n', Qt::SkipEmptyParts);
    QStringList hashes;
    QByteArray data;
    for (const QString& line : lines) {
        // Each packet's bytes are gathered until its closing tag, then hashed with MD5 and cleared
        // for the next packet.
        if (line == u"[/PACKET]") {
            hashes.append(QString::fromLatin1(
                QCryptographicHash::hash(units ? nalUnits(data) : data, QCryptographicHash::Md5).toHex()));
            data.clear();
        } else if (line.size() > 10 && line.at(8) == u':') {
            data += QByteArray::fromHex(line.mid(10, 40).toLatin1());
        }
    }
    return hashes;
}

} // namespace camsd
