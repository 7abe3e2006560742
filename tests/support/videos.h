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
