// camsd-cli verify and --verify-files against fakecam's demo card, whose recordings are real
// motion-JPEG AVIs: damaged files are named, set aside and fetched again by the next sync.
#include "cli/run.h"
#include "support/card.h"
#include "support/cli.h"
#include "support/fakecam.h"
#include "support/files.h"
#include "transfer/manifest.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

class VerifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(downloads()));
        cam.emplace(QString(), QStringList{u"--demo"_s, card()});
        days = QDir(card()).entryList({u"????????"_s}, QDir::Dirs, QDir::Name);
        ASSERT_EQ(days.size(), 3);
        day = days[1];
    }

    QString card() const { return work.filePath(u"card"_s); }
    QString downloads() const { return work.filePath(u"dl"_s); }
    QString local(const QString& name) const { return downloads() + u'/' + day + u'/' + name; }
    QString setAside(const QString& name) const
    {
        return downloads() + u'/' + day + u"/.camsd-set-aside/"_s + name;
    }
    QStringList recordings() const
    {
        return QDir(card() + u'/' + day + u"/record000"_s).entryList({u"*.avi"_s}, QDir::Files, QDir::Name);
    }
    QString snapshot() const
    {
        return QDir(card() + u'/' + day + u"/images000"_s)
            .entryList({u"*.jpg"_s}, QDir::Files, QDir::Name)[0];
    }
    QByteArray onCard(const QString& name) const
    {
        return readFile(card() + u'/' + day + (name.endsWith(u".jpg") ? u"/images000/"_s : u"/record000/"_s) +
                        name);
    }

    // The day's index names a snapshot beside its recordings, so that a save brings a JPG too.
    void indexWithSnapshot()
    {
        QList<QByteArray> records;
        for (const QString& name : recordings()) {
            records.append(dayIndexRecordFor(u"/sd/%1/record000/%2"_s.arg(day, name)));
        }
        records.append(dayIndexRecord(day + u"235959"_s, 1, u"/sd/%1/images000/%2"_s.arg(day, snapshot())));
        QByteArray bytes;
        for (const QByteArray& r : records) {
            bytes += r;
        }
        writeFile(card() + u'/' + day + u"/recdata.db"_s, bytes);
    }

    // terminal: as on a terminal, where the progress line shows.
    CliRun run(const QStringList& args, bool terminal = false)
    {
        const QString ini = writeCameraSettings(work.filePath(u"camsd.ini"_s),
                                                {.address = cam->address(), .directory = downloads()});
        return runCli(QStringList{u"--settings"_s, ini} + args, quickSetup(QDate::currentDate()), terminal);
    }

    QTemporaryDir work;
    std::optional<FakeCam> cam;
    QStringList days;
    QString day; // of the demo card's three, the middle one: over, with four recordings
};

// Zeros over 4 KiB in the middle, the size and the modification time kept: what a disk that lost
// a block leaves, and what the record of saved files still vouches for. They start at a frame's
// chunk header: the frames' sizes change with the demo card's day, and zeros inside one picture
// leave every header in place.
void zeroMiddle(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    const QByteArray bytes = file.readAll();
    const qsizetype header = bytes.indexOf("00dc", bytes.size() / 2);
    ASSERT_GT(header, 0);
    ASSERT_LE(header + 4096, bytes.indexOf("idx1", header));
    ASSERT_TRUE(file.seek(header));
    ASSERT_EQ(file.write(QByteArray(4096, '\0')), 4096);
    // Written out first: the close would otherwise stamp the time anew.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

void cutTo(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.resize(size));
}

TEST_F(VerifyTest, NamesDamagedFilesSetsThemAsideAndTheNextSyncFetchesThemAgain)
{
    indexWithSnapshot();
    const CliRun first = run({u"sync"_s});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QStringList avis = recordings();
    ASSERT_GE(avis.size(), 2);
    const QString cut = avis[0];
    const QString zeroed = avis[1];
    const QString jpg = snapshot();
    const QString dayFolder = downloads() + u'/' + day;
    ASSERT_EQ(SavedFiles(dayFolder).state(zeroed), SavedState::Complete);

    cutTo(local(cut), QFileInfo(local(cut)).size() * 2 / 3);
    zeroMiddle(local(zeroed));
    cutTo(local(jpg), QFileInfo(local(jpg)).size() - 2);
    const QByteArray damagedAvi = readFile(local(zeroed));
    // The record still vouches for the zeroed file: a sync alone would never fetch it again.
    ASSERT_EQ(SavedFiles(dayFolder).state(zeroed), SavedState::Complete);

    const CliRun found = run({u"verify"_s});
    EXPECT_EQ(found.exitCode, 1) << found.err.toStdString();
    EXPECT_TRUE(found.err.isEmpty()) << found.err.toStdString();
    for (const QString& name : {cut, zeroed, jpg}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(found.out.contains(u"not whole %1/%2: "_s.arg(day, name))) << found.out.toStdString();
        EXPECT_TRUE(found.out.contains(u"; set aside as %1/.camsd-set-aside/%2\n"_s.arg(day, name)));
        EXPECT_FALSE(QFileInfo::exists(local(name)));
        EXPECT_TRUE(QFileInfo(setAside(name)).isFile());
    }
    EXPECT_TRUE(found.out.contains(u"cut short"_s)) << found.out.toStdString();
    EXPECT_TRUE(found.out.contains(u"where a chunk should begin"_s)) << found.out.toStdString();
    EXPECT_TRUE(found.out.contains(u"end marker (FF D9)"_s)) << found.out.toStdString();
    // The newest day's last recording may still grow for a while after its day: not counted on.
    EXPECT_TRUE(found.out.contains(u", not whole 3, not judged "_s)) << found.out.toStdString();
    EXPECT_EQ(readFile(setAside(zeroed)), damagedAvi);

    const CliRun again = run({u"sync"_s});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith(u"saved 3, failed 0, "_s)) << again.out.toStdString();
    for (const QString& name : {cut, zeroed, jpg}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(readFile(local(name)), onCard(name));
    }

    const CliRun whole = run({u"verify"_s, day}, true);
    EXPECT_EQ(whole.exitCode, 0) << whole.out.toStdString() << whole.err.toStdString();
    EXPECT_EQ(whole.out, u"checked %1, not whole 0, not judged 0\n"_s.arg(avis.size() + 1));
    // On a terminal a progress line names the file being read, and is ended before the run ends.
    EXPECT_TRUE(
        whole.err.contains(u"\r%1: file 1 of %2  %3\x1b[K"_s.arg(day).arg(avis.size() + 1).arg(avis[0])))
        << whole.err.toStdString();
    EXPECT_TRUE(whole.err.endsWith(u"\r\x1b[K"_s)) << whole.err.toStdString();
}

// What cameras and editors append after a recording's end: an XMP packet after a JPG's end
// marker, a tag block after an AVI's RIFF list.
TEST_F(VerifyTest, BytesAfterARecordingsEndAreNoDamage)
{
    indexWithSnapshot();
    ASSERT_EQ(run({u"sync"_s}).exitCode, 0);
    const QString avi = recordings()[0];
    const QString jpg = snapshot();
    for (const auto& [name, tail] : {std::pair{avi, QByteArray("ID3\x04\0\0\0\0\0\x20tags of an editor")},
                                     std::pair{jpg, QByteArray("<x:xmpmeta>camera metadata</x:xmpmeta>")}}) {
        QFile file(local(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(tail), tail.size());
    }

    const CliRun r = run({u"verify"_s, day});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out, u"checked %1, not whole 0, not judged 0\n"_s.arg(recordings().size() + 1));
    EXPECT_TRUE(QFileInfo::exists(local(avi)));
    EXPECT_TRUE(QFileInfo::exists(local(jpg)));
}

TEST_F(VerifyTest, LeavesWhatMayStillGrowUnjudgedAndKeepsToTheDaysAskedFor)
{
    ASSERT_EQ(run({u"sync"_s}).exitCode, 0);
    // The last recording noted as saved while it may still grow, and then cut short.
    const QString last = recordings().last();
    const QString dayFolder = downloads() + u'/' + day;
    const QFileInfo info(local(last));
    ManifestWriter record;
    record.add(cam->url(u"/sd/%1/record000/%2"_s.arg(day, last)), dayFolder, last, info.size(),
               info.lastModified().toMSecsSinceEpoch(), true);
    record.flush();
    ASSERT_EQ(SavedFiles(dayFolder).state(last), SavedState::Provisional);
    {
        QFile file(local(last));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
        ASSERT_TRUE(file.seek(file.size() - 2));
        ASSERT_EQ(file.write("zz"), 2);
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // A day before, a file cut short: only a check of that day sees it.
    const QString earlier = QDir(downloads() + u'/' + days[0]).entryList({u"*.avi"_s}, QDir::Files)[0];
    cutTo(downloads() + u'/' + days[0] + u'/' + earlier, 100);

    const CliRun since = run({u"verify"_s, u"--since"_s, day});
    EXPECT_EQ(since.exitCode, 0) << since.out.toStdString() << since.err.toStdString();
    EXPECT_TRUE(since.out.contains(u"not judged %1/%2: saved while it may still grow\n"_s.arg(day, last)))
        << since.out.toStdString();
    EXPECT_TRUE(since.out.contains(u", not whole 0, not judged "_s)) << since.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(local(last)));

    const CliRun all = run({u"verify"_s});
    EXPECT_EQ(all.exitCode, 1);
    EXPECT_TRUE(all.out.contains(u"not whole %1/%2: "_s.arg(days[0], earlier))) << all.out.toStdString();

    const CliRun missing = run({u"verify"_s, u"20000101"_s});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(u"there is no day folder 20000101"_s)) << missing.err.toStdString();
}

TEST_F(VerifyTest, SaveWithVerifyFilesSetsAsideWhatArrivedDamaged)
{
    // The camera's own file is cut: it arrives whole as a transfer, but not as a recording.
    const QString damaged = recordings()[0];
    cutTo(card() + u'/' + day + u"/record000/"_s + damaged, 5000);

    const CliRun r = run({u"save"_s, day, u"--verify-files"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, u"saved %1, failed 1, skipped 0\n"_s.arg(recordings().size() - 1));
    EXPECT_TRUE(r.err.contains(u"camsd-cli: failed not whole %1/%2: "_s.arg(day, damaged)))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(local(damaged)));
    EXPECT_EQ(readFile(setAside(damaged)), onCard(damaged));
    EXPECT_EQ(SavedFiles(downloads() + u'/' + day).state(damaged), SavedState::Unknown);

    // Without the option the same save keeps it, as the camera has it.
    const CliRun plain = run({u"save"_s, day});
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(readFile(local(damaged)), onCard(damaged));
}

// A recording the camera itself holds damaged: the second fetch brings the same bytes as the copy
// set aside by the first, so it is left on the camera from then on, until the camera's file changes.
TEST_F(VerifyTest, AFileDamagedOnTheCameraIsSetAsideOnceAndNotFetchedAgainUntilItChanges)
{
    const QString damaged = recordings()[0];
    const QString onCardPath = card() + u'/' + day + u"/record000/"_s + damaged;
    const QString target = u"/sd/%1/record000/%2"_s.arg(day, damaged);
    cutTo(onCardPath, 5000);
    const auto fetches = [&] {
        int n = 0;
        for (const LoggedRequest& r : cam->loggedRequests()) {
            n += r.method == u"GET"_s && r.path == target ? 1 : 0;
        }
        return n;
    };
    const auto setAsideCopies = [&] {
        return QDir(downloads() + u'/' + day + u"/.camsd-set-aside"_s).entryList(QDir::Files | QDir::Hidden);
    };

    const CliRun first = run({u"sync"_s, u"--verify-files"_s});
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_TRUE(first.out.contains(u", failed 1, "_s)) << first.out.toStdString();
    EXPECT_TRUE(first.err.contains(u"camsd-cli: failed not whole %1/%2: "_s.arg(day, damaged)))
        << first.err.toStdString();
    EXPECT_EQ(fetches(), 1);

    // Fetched once more: the same bytes, so the camera's own file is damaged.
    const CliRun second = run({u"sync"_s, u"--verify-files"_s});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.startsWith(u"saved 0, failed 0, skipped "_s)) << second.out.toStdString();
    EXPECT_TRUE(second.out.endsWith(u", damaged on the camera 1\n"_s)) << second.out.toStdString();
    EXPECT_TRUE(second.err.contains(u"camsd-cli: damaged on the camera %1/%2: "_s.arg(day, damaged)))
        << second.err.toStdString();
    EXPECT_TRUE(
        second.err.contains(u"; the same as %1/.camsd-set-aside/%2, set aside before"_s.arg(day, damaged)))
        << second.err.toStdString();
    EXPECT_EQ(fetches(), 2);

    for (int i = 0; i < 2; ++i) {
        const CliRun later = run({u"sync"_s, u"--verify-files"_s});
        EXPECT_EQ(later.exitCode, 0) << later.err.toStdString();
        EXPECT_TRUE(later.out.startsWith(u"saved 0, failed 0, skipped "_s)) << later.out.toStdString();
        EXPECT_TRUE(later.out.endsWith(u", damaged on the camera 1\n"_s)) << later.out.toStdString();
        EXPECT_TRUE(later.err.isEmpty()) << later.err.toStdString();
    }
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(setAsideCopies(), QStringList{damaged});
    EXPECT_EQ(readFile(setAside(damaged)), onCard(damaged));
    EXPECT_FALSE(QFileInfo::exists(local(damaged)));

    // Another version on the camera (its ETag changes with the time), the same bytes: fetched
    // once more, and found the same again.
    {
        QFile file(onCardPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    const CliRun touched = run({u"sync"_s, u"--verify-files"_s});
    EXPECT_EQ(touched.exitCode, 0) << touched.err.toStdString();
    EXPECT_TRUE(touched.out.endsWith(u", damaged on the camera 1\n"_s)) << touched.out.toStdString();
    EXPECT_EQ(fetches(), 3);
    EXPECT_EQ(setAsideCopies(), QStringList{damaged});
    EXPECT_EQ(run({u"sync"_s, u"--verify-files"_s}).exitCode, 0);
    EXPECT_EQ(fetches(), 3);

    // The camera's file changes size: fetched again, and set aside beside the first copy.
    cutTo(onCardPath, 6000);
    const CliRun changed = run({u"sync"_s, u"--verify-files"_s});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(fetches(), 4);
    EXPECT_EQ(setAsideCopies(), (QStringList{damaged, QFileInfo(damaged).completeBaseName() + u"~2.avi"_s}));
    EXPECT_TRUE(changed.out.startsWith(u"saved 0, failed 1, skipped "_s)) << changed.out.toStdString();
    EXPECT_FALSE(changed.out.contains(u"damaged on the camera"_s)) << changed.out.toStdString();
}

} // namespace
} // namespace camsd
