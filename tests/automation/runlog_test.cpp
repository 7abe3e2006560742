/*
 * Checks appendToLog, which adds lines to a log file and returns an empty string on success or a
 * message when the file cannot be written, and can trim the file to a byte bound.
 */
#include "automation/runlog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing log compares as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RunLog, LinesAreAppendedToWhatIsThere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"camsd.log"_s);
    EXPECT_EQ(appendToLog(path, {u"one"_s}), QString());
    EXPECT_EQ(appendToLog(path, {u"two"_s, u"three"_s}), QString());
    // The second call's lines land after the first call's, each ended by a newline.
    EXPECT_EQ(contents(path), "one\ntwo\nthree\n");
}

TEST(RunLog, ALongLogKeepsOnlyItsLastWholeLinesWithinTheBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"camsd.log"_s);
    constexpr qint64 Bound = 100;
    for (int i = 0; i < 50; ++i) {
        // Zero-padding to two digits makes every line "line NN\n" exactly 8 bytes, so 12 lines (96
        // bytes) fit the bound of 100 and a 13th would not.
        ASSERT_EQ(appendToLog(path, {u"line %1"_s.arg(i, 2, 10, QChar(u'0'))}, Bound), QString());
        EXPECT_LE(QFileInfo(path).size(), Bound);
    }
    const QByteArray kept = contents(path);
    EXPECT_TRUE(kept.startsWith("line ")) << kept.toStdString();
    EXPECT_TRUE(kept.endsWith("line 49\n")) << kept.toStdString();
    EXPECT_EQ(kept.size() % 8, 0); // whole lines only
}

TEST(RunLog, ALogThatCannotBeWrittenSaysWhy)
{
    QTemporaryDir dir;
    // The "missing" folder is never made, so the log file cannot be opened for writing.
    const QString error = appendToLog(dir.filePath(u"missing/camsd.log"_s), {u"x"_s});
    EXPECT_TRUE(error.contains(u"cannot write the log"_s)) << error.toStdString();
}

} // namespace
} // namespace camsd
