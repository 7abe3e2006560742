#include "platform/shell.h"
#include "support/desktop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// A desktop of this test's own: the system's MIME database but none of its applications, and a
// player registered as the default for AVI files. GIO reads the XDG folders once, so they are set
// before main() runs.
struct Desktop
{
    QTemporaryDir root;
    QString player;
    QString record;  // the player writes its argument here, then ends
    QString release; // the player waits for this file before it ends

    Desktop()
    {
        record = root.filePath(u"record.txt"_s);
        release = root.filePath(u"release"_s);
        // The wait is bounded so that a broken test cannot leave the player behind.
        player = registerAviPlayer(
            root.path(), u"#!/bin/sh\n"
                         "i=0\n"
                         "while [ ! -e '%1' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                         "printf '%s' \"$1\" > '%2.tmp' && mv '%2.tmp' '%2'\n"_s.arg(release, record));
    }
};

Desktop& desktop()
{
    static Desktop instance;
    return instance;
}
const bool desktopReady = (desktop(), true);

TEST(GioShell, OpensWithTheDefaultPlayerAndWaitsWhileTheLoopRuns)
{
    ASSERT_TRUE(desktopReady);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = dir.filePath(u"my clip.avi"_s);
    writeText(video, u"RIFF....AVI LIST"_s);

    QStringList messages;
    GioShell shell([&](const QString& m) { messages.append(m); });
    // The player can only end after this timer fired, which needs the loop to run during the wait.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (ticks++ == 0) {
            writeText(desktop().release, {});
        }
    });
    timer.start(10);
    EXPECT_TRUE(shell.openAndWait(video, u"my clip.avi"_s));
    timer.stop();

    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_GE(ticks, 1);
    QFile record(desktop().record);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "openAndWait returned before the player ended";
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
        GioShell shell([&](const QString& m) { messages.append(m); });
        EXPECT_FALSE(shell.openAndWait(c.path, u"the recording.avi"_s));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().contains(c.inMessage)) << messages.front().toStdString();
    }
    EXPECT_FALSE(QFile::exists(desktop().record)) << "no player may have run";
}

} // namespace
} // namespace camsd
