#include "platform/shell.h"

#include "support/desktop.h"
#include "support/eventloop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// A desktop of this test's own: a player registered as the default for AVI files that writes
// its argument to record.txt once the file release exists, then ends. The wait is bounded so
// that a broken test cannot leave the player behind.
struct Desktop
{
    TestDesktop& environment = addTestDesktop(
        u"#!/bin/sh\n"
        "i=0\n"
        "while [ ! -e '%1/release' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
        "printf '%s' \"$1\" > '%1/record.txt.tmp' && mv '%1/record.txt.tmp' '%1/record.txt'\n"_s);
    QString player = environment.player();
    QString record = environment.filePath(u"record.txt"_s);
    QString release = environment.filePath(u"release"_s);
};

Desktop& desktop()
{
    static Desktop instance;
    return instance;
}
const bool desktopReady = (desktop(), true);

TEST(GioShell, OpensWithTheDefaultPlayerAndSignalsItsEnd)
{
    ASSERT_TRUE(desktopReady);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = dir.filePath(u"my clip.avi"_s);
    writeText(video, u"RIFF....AVI LIST"_s);

    QStringList messages;
    GioShell shell([&](const QString& m) { messages.append(m); }, {});
    bool ended = false;
    QObject::connect(&shell, &Shell::playerEnded, [&] { ended = true; });
    EXPECT_TRUE(shell.open(video, u"my clip.avi"_s));
    // The player ends only once it is released, after open has returned.
    EXPECT_FALSE(ended);
    writeText(desktop().release, {});
    ASSERT_TRUE(waitUntil([&] { return ended; })) << "no end of the player came";

    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    QFile record(desktop().record);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "the end came before the player ended";
    EXPECT_EQ(QString::fromUtf8(record.readAll()), video);
}

TEST(GioShell, WhatCannotBeOpenedReachesTheMessageCallback)
{
    ASSERT_TRUE(desktopReady);
    QFile::remove(desktop().record);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString unknown = dir.filePath(u"blob.camsdnone"_s);
    {
        QFile file(unknown);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64, '\x01'));
    }
    struct Case
    {
        const char* name;
        QString path;
        QString inMessage;
    };
    const Case cases[] = {
        {"no application for the type", unknown, u"the recording.avi"_s},
        {"missing file", dir.filePath(u"gone.avi"_s), u"gone.avi"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList messages;
        GioShell shell([&](const QString& m) { messages.append(m); }, {});
        EXPECT_FALSE(shell.open(c.path, u"the recording.avi"_s));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().contains(c.inMessage)) << messages.front().toStdString();
    }
    EXPECT_FALSE(QFile::exists(desktop().record)) << "no player may have run";
}

// The test desktop has no file manager: the user reads a sentence of the window's own that names
// the folder, and the desktop's reason goes to the log.
TEST(GioShell, AFolderNoFileManagerOpensIsNamedAndTheDesktopsReasonLogged)
{
    ASSERT_TRUE(desktopReady);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(u"20261211"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString log = dir.filePath(u"camsd.log"_s);
    QStringList messages;
    GioShell shell([&](const QString& m) { messages.append(m); }, log);

    EXPECT_FALSE(shell.showFolder(folder));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front(), noFileManagerMessage(folder));
    EXPECT_TRUE(messages.front().contains(folder)) << messages.front().toStdString();
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly)) << "nothing was logged";
    const QString logged = QString::fromUtf8(logFile.readAll());
    const QString prefix = u"the folder %1 could not be shown: "_s.arg(folder);
    ASSERT_TRUE(logged.contains(prefix)) << logged.toStdString();
    const QString reason = logged.section(prefix, 1).trimmed();
    EXPECT_FALSE(reason.isEmpty()) << "the desktop's words are missing";
    EXPECT_FALSE(messages.front().contains(reason)) << "the desktop's words reached the window";
}

} // namespace
} // namespace camsd
