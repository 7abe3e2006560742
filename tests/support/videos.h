// Real videos for the export's tests, and what ffprobe reads in a video file.
#pragma once

#include <QString>
#include <QStringList>

namespace camsd {

// Fills folder with fakecam's demo card and returns its recordings (motion-JPEG AVIs of 8 frames at
// 4 a second), sorted by path.
QStringList demoRecordings(const QString& folder);

// Makes an AVI of H.264 video with FFmpeg: 2 s of 20 frames, a key frame every 5, coloured by hue
// so that each is its own. A test failure when it cannot.
void makeH264Recording(const QString& path, int hue);

// Makes an AVI with FFmpeg as cameras record them: seconds s of video by the encoder video
// ("libx264", "libx265", "mjpeg") at 10 frames a second, 160x120, a key frame every 5, coloured by
// hue; and, unless sound is empty, a tone of that encoder ("pcm_mulaw", "adpcm_ima_wav", "aac") at
// rate Hz, as long as the video. A test failure when it cannot.
void makeRecording(const QString& path, const QString& video, const QString& sound, int hue, int seconds = 2,
                   int rate = 8000);

// A stream of a file ("v:0", "a:0") as ffprobe reads its packets: its codec, the time of its first
// packet and the time from there to the end of its last; an empty codec when there is no such
// stream.
struct StreamTimes
{
    QString codec;
    double start = -1;
    double seconds = -1;
};
StreamTimes probeStream(const QString& path, const QString& stream);

struct VideoProbe
{
    QString format;     // ffprobe's format name
    QString codec;      // of the first video stream
    qint64 frames = -1; // decoded
    double seconds = -1;
};
VideoProbe probeVideo(const QString& path);

// A digest of each video packet's bytes, in file order: what was copied, and in what order.
QStringList packetHashes(const QString& path);

} // namespace camsd
