/*
 * Checks readSmallFile against a table of paths built in a temporary folder. Files of zero bytes
 * and of exactly 64 KiB are read in full. One byte more, a folder, the /dev/zero device and a
 * missing path are each refused. A refusal must leave bytes empty and report FileUnreadable with
 * the same path and a reason phrase in its detail.
 */
#include "settings/smallfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

TEST(SmallFile, ARegularFileUpTo64KiBIsReadAndAnythingElseIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    // Makes a file of the given size (resize fills it with zero bytes) and returns its full path,
    // so a case can name it directly.
    const auto write = [&](const QString& name, qint64 size) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return file.fileName();
    };
    // The folder has to exist before the table is built, or its case would fail as missing instead
    // of as not a regular file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder"_s));
    struct Case
    {
        const char* name;
        QString path;
        qint64 bytes;   // -1: refused
        QString reason; // a part of the error
    };
    const Case cases[] = {
        {"empty", write(u"empty"_s, 0), 0, {}},
        {"at the bound", write(u"full"_s, 64 * 1024), 64 * 1024, {}},
        {"one byte beyond", write(u"over"_s, 64 * 1024 + 1), -1, u"larger than 64 KiB"_s},
        {"a folder", dir.filePath(u"folder"_s), -1, u"not a regular file"_s},
        {"a device", u"/dev/zero"_s, -1, u"not a regular file"_s},
        {"missing", dir.filePath(u"none"_s), -1, u"does not exist"_s},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the case's name, since all cases share these same
        // assertions.
        SCOPED_TRACE(c.name);
        const SmallFile file = readSmallFile(c.path);
        if (c.bytes < 0) {
            EXPECT_FALSE(file.bytes.has_value());
            EXPECT_EQ(file.error.kind, Error::Kind::FileUnreadable);
            EXPECT_EQ(file.error.path, c.path);
            // The reason only has to appear somewhere in the detail, so the message may say more
            // around it.
            EXPECT_TRUE(file.error.detail.contains(c.reason)) << file.error.detail.toStdString();
        } else {
            ASSERT_TRUE(file.bytes.has_value()) << file.error.detail.toStdString();
            EXPECT_EQ(file.bytes->size(), c.bytes);
            EXPECT_FALSE(file.error.failed());
        }
    }
}

} // namespace
} // namespace camsd
