#include "support/videos.h"

#include "support/fakecam.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The program's standard output; a test failure and "" when it cannot be run or fails.
QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(u' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString() << p.errorString().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

QStringList demoRecordings(const QString& folder)
{
    {
        FakeCam demo({}, {u"--demo"_s, folder});
    }
    QStringList paths;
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

VideoProbe probeVideo(const QString& path)
{
    const QStringList lines =
        runTool(u"ffprobe"_s,
                {u"-v"_s, u"error"_s, u"-select_streams"_s, u"v:0"_s, u"-count_frames"_s, u"-show_entries"_s,
                 u"stream=codec_name,nb_read_frames:format=format_name,duration"_s, u"-of"_s,
                 u"default=nw=1"_s, path})
            .split(u'\n', Qt::SkipEmptyParts);
    VideoProbe p;
    for (const QString& line : lines) {
        const QString key = line.section(u'=', 0, 0);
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
    return runTool(u"ffprobe"_s,
                   {u"-v"_s, u"error"_s, u"-select_streams"_s, u"v:0"_s, u"-show_data_hash"_s, u"MD5"_s,
                    u"-show_entries"_s, u"packet=data_hash"_s, u"-of"_s, u"csv=p=0"_s, path})
        .split(u'\n', Qt::SkipEmptyParts);
}

} // namespace camsd
