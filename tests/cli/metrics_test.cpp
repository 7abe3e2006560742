// The metrics file's text: what one run writes, and what it keeps of the file before it.
#include "cli/metrics.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd::cli {
namespace {

// Every run in these tests ends at this instant, so each run's two timestamp gauges print these
// seconds.
const QDateTime Ended(QDate(2025, 6, 12), QTime(3, 0), QTimeZone::utc()); // 1749697200

// The sample lines of the text, without HELP and TYPE.
QStringList samples(const QByteArray& text)
{
    // SkipEmptyParts drops the empty piece after the final newline, so the list holds only sample
    // lines, in the order the text has them.
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(u'#')) {
            lines.append(line);
        }
    }
    return lines;
}

TEST(MetricsTest, ARunWritesEveryGaugeWithHelpAndType)
{
    // The run's fields in order are camera, end, a success flag, files saved 3, failed 1 and bytes
    // 4096. With the flag true, the success gauge takes the same time as the run gauge.
    const QByteArray text = metricsText({}, {u"camera"_s, Ended, true, 3, 1, 4096});
    // The bytes are compared exactly, so the order of gauges, HELP before TYPE, the label quoting
    // and the final newline are all fixed by this test.
    EXPECT_EQ(
        text,
        "# HELP camsd_last_run_timestamp_seconds When camsd-cli last ended a save or sync of the camera.\n"
        "# TYPE camsd_last_run_timestamp_seconds gauge\n"
        "camsd_last_run_timestamp_seconds{camera=\"camera\"} 1749697200\n"
        "# HELP camsd_last_success_timestamp_seconds When a save or sync of the camera last ended "
        "with every file saved.\n"
        "# TYPE camsd_last_success_timestamp_seconds gauge\n"
        "camsd_last_success_timestamp_seconds{camera=\"camera\"} 1749697200\n"
        "# HELP camsd_files_saved Files the last run saved.\n"
        "# TYPE camsd_files_saved gauge\n"
        "camsd_files_saved{camera=\"camera\"} 3\n"
        "# HELP camsd_files_failed Files the last run could not save.\n"
        "# TYPE camsd_files_failed gauge\n"
        "camsd_files_failed{camera=\"camera\"} 1\n"
        "# HELP camsd_bytes_saved Bytes the last run saved.\n"
        "# TYPE camsd_bytes_saved gauge\n"
        "camsd_bytes_saved{camera=\"camera\"} 4096\n");
}

TEST(MetricsTest, ARunReplacesItsCamerasLinesAndKeepsTheRest)
{
    const QByteArray yard = "camsd_last_run_timestamp_seconds{camera=\"yard\"} 1700000000\n"
                            "camsd_last_success_timestamp_seconds{camera=\"yard\"} 1700000000\n";
    // The camera named a "b" appears with its quotes escaped as \" in the label, as the Prometheus
    // text format requires.
    const QByteArray before = "camsd_last_run_timestamp_seconds{camera=\"a \\\"b\\\"\"} 1600000000\n"
                              "camsd_last_success_timestamp_seconds{camera=\"a \\\"b\\\"\"} 1600000000\n"
                              "camsd_files_saved{camera=\"a \\\"b\\\"\"} 9\n";
    struct Case
    {
        const char* what;
        QByteArray previous;
        CameraRun run;
        QStringList expected;
    };
    const Case cases[] = {
        {"a failed run keeps the last success, and others' lines",
         yard + before,
         {u"a \"b\""_s, Ended, false, 0, 2, 0},
         {u"camsd_last_run_timestamp_seconds{camera=\"a \\\"b\\\"\"} 1749697200"_s,
          u"camsd_last_run_timestamp_seconds{camera=\"yard\"} 1700000000"_s,
          u"camsd_last_success_timestamp_seconds{camera=\"a \\\"b\\\"\"} 1600000000"_s,
          u"camsd_last_success_timestamp_seconds{camera=\"yard\"} 1700000000"_s,
          u"camsd_files_saved{camera=\"a \\\"b\\\"\"} 0"_s, u"camsd_files_failed{camera=\"a \\\"b\\\"\"} 2"_s,
          u"camsd_bytes_saved{camera=\"a \\\"b\\\"\"} 0"_s}},
        {"a camera that never succeeded has no success line",
         "garbage\ncamsd_other{camera=\"x\"} 1\n",
         {u"c\\d\ne"_s, Ended, false, 0, 0, 0},
         {u"camsd_last_run_timestamp_seconds{camera=\"c\\\\d\\ne\"} 1749697200"_s,
          u"camsd_files_saved{camera=\"c\\\\d\\ne\"} 0"_s, u"camsd_files_failed{camera=\"c\\\\d\\ne\"} 0"_s,
          u"camsd_bytes_saved{camera=\"c\\\\d\\ne\"} 0"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only sample lines are compared here; the HELP and TYPE lines are checked by the test
        // above.
        EXPECT_EQ(samples(metricsText(c.previous, c.run)), c.expected);
    }
}

} // namespace
} // namespace camsd::cli
