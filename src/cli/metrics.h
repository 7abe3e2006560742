#pragma once
// The monitoring file: the last run of save and sync per camera, in the text format that a
// metrics collector reads from a folder (one gauge a line, labelled with the camera).
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace camsd::cli {

struct CameraRun
{
    QString camera;  // the label value
    QDateTime ended; // when the run ended
    bool succeeded = false;
    int saved = 0;
    int failed = 0;
    qint64 bytes = 0; // of the files saved
};

// The file's text with run's lines in place of its camera's earlier ones. previous is the file as
// it was (empty: none); other cameras' lines are kept, and so is the camera's last success when
// this run failed.
QByteArray metricsText(const QByteArray& previous, const CameraRun& run);

// Throws Failure(ExitUsage) unless the file's folder exists: found out before a run, not after.
void requireMetricsFolder(const QString& path);

// Replaces the file whole (a new file beside it, renamed over it), one run at a time. Returns the
// reason when it could not; empty when done.
QString updateMetricsFile(const QString& path, const CameraRun& run);

} // namespace camsd::cli
