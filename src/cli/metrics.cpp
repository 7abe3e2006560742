/*
 * Keeps one text file of gauges, one line per camera per metric, in the Prometheus text format.
 * updateMetricsFile takes an exclusive flock on a hidden file beside it, reads the old file (at
 * most 1 MiB), and has metricsText rebuild the whole text. metricsText parses the old samples back
 * with readSamples, overwrites this camera's values, and writes every metric with its HELP and
 * TYPE lines. Lines of metrics not in Metrics, or with other labels, are not carried over.
 */
#include "cli/metrics.h"

#include "cli/invocation.h"
#include "common/statefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

struct Metric
{
    const char* name;
    const char* help;
};

constexpr std::array<Metric, 5> Metrics = {{
    {"camsd_last_run_timestamp_seconds", "When camsd-cli last ended a save or sync of the camera."},
    {"camsd_last_success_timestamp_seconds",
     "When a save or sync of the camera last ended with every file saved."},
    {"camsd_files_saved", "Files the last run saved."},
    {"camsd_files_failed", "Files the last run could not save."},
    {"camsd_bytes_saved", "Bytes the last run saved."},
}};
// Index of camsd_last_success_timestamp_seconds in Metrics; it must follow that array's order.
constexpr qsizetype LastSuccess = 1;

// A few lines per camera; anything far larger is not ours.
constexpr qint64 MaxMetricsBytes = 1024 * 1024;

// Backslash, double quote and line feed are escaped in a label value.
QString labelValue(QString text)
{
    text.replace(u"\\"_s, u"\\\\"_s);
    // For example, the camera a"b gives the label a\"b.
    text.replace(u"\""_s, u"\\\""_s);
    text.replace(u"\n"_s, u"\\n"_s);
    return text;
}

// Each metric's samples by escaped camera label, sorted.
using Samples = std::array<std::map<QString, QString>, Metrics.size()>;

Samples readSamples(const QByteArray& text)
{
    // Group 2 keeps the label still escaped, so it compares equal to labelValue's output for the
    // same camera; HELP and TYPE lines do not match.
    static const QRegularExpression line(uR"re(^(camsd_[a-z_]+)\{camera="((?:[^"\\]|\\.)*)"\} (\S+)$)re"_s);
    Samples samples;
    for (const QByteArray& bytes : text.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(bytes));
        for (qsizetype i = 0; m.hasMatch() && i < qsizetype(Metrics.size()); ++i) {
            if (m.captured(1) == QLatin1String(Metrics[size_t(i)].name)) {
                // When a camera's line appears twice, the later one wins.
                samples[size_t(i)][m.captured(2)] = m.captured(3);
            }
        }
    }
    return samples;
}

// An advisory lock beside the file, so that two runs do not each keep the lines the other drops.
class MetricsLock
{
public:
    explicit MetricsLock(const QString& path)
    {
        const QFileInfo info(path);
        // For /srv/m/camsd.prom the lock is /srv/m/.camsd.prom.lock.
        const QByteArray lock = QFile::encodeName(info.path() + u"/."_s + info.fileName() + u".lock"_s);
        // O_NOFOLLOW makes the open fail if the lock path is a symbolic link.
        m_fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Retries the flock when a signal interrupts it; the lock is released when the descriptor
        // is closed.
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~MetricsLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    MetricsLock(const MetricsLock&) = delete;
    MetricsLock& operator=(const MetricsLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace

QByteArray metricsText(const QByteArray& previous, const CameraRun& run)
{
    Samples samples = readSamples(previous);
    const QString camera = labelValue(run.camera);
    const QString ended = QString::number(run.ended.toSecsSinceEpoch());
    // Both timestamps take the run's end; the order must match Metrics.
    const std::array<QString, Metrics.size()> values = {
        ended, ended, QString::number(run.saved), QString::number(run.failed), QString::number(run.bytes),
    };
    for (size_t i = 0; i < Metrics.size(); ++i) {
        // A run that did not succeed leaves the camera's earlier last-success sample in place.
        if (i != LastSuccess || run.succeeded) {
            samples[i][camera] = values[i];
        }
    }
    QByteArray text;
    for (size_t i = 0; i < Metrics.size(); ++i) {
        const QByteArray name = Metrics[i].name;
        text += "# HELP " + name + ' ' + Metrics[i].help + "\n# TYPE " + name + " gauge\n";
        // std::map orders the lines by label, so the output is the same whatever the order of the
        // runs.
        for (const auto& [label, value] : samples[i]) {
            text += name + "{camera=\"" + label.toUtf8() + "\"} " + value.toUtf8() + '\n';
        }
    }
    return text;
}

void requireMetricsFolder(const QString& path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir()) {
        throw Failure(ExitUsage, u"the folder of the metrics file %1 does not exist"_s.arg(path));
    }
}

QString updateMetricsFile(const QString& path, const CameraRun& run)
{
    const MetricsLock lock(path);
    // When readStateFile gives no value, the file is rebuilt from this run alone.
    const QByteArray previous = readStateFile(path, MaxMetricsBytes).value_or(QByteArray());
    if (!replaceStateFile(path, metricsText(previous, run))) {
        // The reason is whatever errno replaceStateFile left.
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return {};
}

} // namespace camsd::cli
