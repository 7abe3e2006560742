// The check of a day folder: what is not whole goes into the hidden set-aside folder, never deleted,
// and the record of saved files forgets it; what may still grow is left alone.
#include "automation/dayverify.h"

#include "support/card.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

using Outcome = VerifiedRecording::Outcome;

const QString Camera = u"http://127.0.0.1:1/sd/20250611/images000/x.jpg"_s;

class DayVerifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(day()));
    }

    QString day() const { return work.filePath(u"20250611"_s); }
    QString inDay(const QString& name) const { return day() + u'/' + name; }
    QString setAside(const QString& name) const { return day() + u'/' + SetAsideFolderName + u'/' + name; }

    // A file as a save leaves it: written, then noted in the record of saved files.
    void saved(ManifestWriter& record, const QString& name, const QByteArray& bytes, bool provisional = false)
    {
        writeFile(inDay(name), bytes);
        const QFileInfo info(inDay(name));
        record.add(Camera, day(), name, info.size(), info.lastModified().toMSecsSinceEpoch(), provisional);
    }

    QTemporaryDir work;
};

TEST_F(DayVerifyTest, SetsAsideWhatIsNotWholeAndTheRecordForgetsIt)
{
    const QByteArray whole = jpegBytes(u"whole"_s);
    const QByteArray cut = jpegBytes(u"cut"_s).chopped(2);
    ManifestWriter record;
    saved(record, u"good.jpg"_s, whole);
    saved(record, u"bad.jpg"_s, cut);
    saved(record, u"growing.jpg"_s, cut, true);
    record.flush();
    writeFile(inDay(u"unrecorded.jpg"_s), cut);
    writeFile(inDay(u"notes.txt"_s), "not a recording");
    writeFile(inDay(u".partial.jpg"_s), cut);
    // The same recording set aside by an earlier check stays as it was.
    writeFile(setAside(u"bad.jpg"_s), "set aside before");

    ASSERT_EQ(recordingsIn(day()),
              (QStringList{u"bad.jpg"_s, u"good.jpg"_s, u"growing.jpg"_s, u"unrecorded.jpg"_s}));
    DayVerifier verifier(day());
    struct
    {
        QString name;
        Outcome outcome;
        QString setAsideAs;
    } const cases[] = {
        {u"bad.jpg"_s, Outcome::NotWhole, u"bad~2.jpg"_s},
        {u"good.jpg"_s, Outcome::Whole, {}},
        {u"growing.jpg"_s, Outcome::NotJudged, {}},
        {u"unrecorded.jpg"_s, Outcome::NotWhole, u"unrecorded.jpg"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const VerifiedRecording v = verifier.verify(c.name);
        EXPECT_EQ(v.name, c.name);
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_EQ(v.setAsideAs, c.setAsideAs);
        EXPECT_TRUE(v.setAsideFailure.isEmpty()) << v.setAsideFailure.toStdString();
        EXPECT_EQ(v.outcome == Outcome::NotWhole, v.reason.contains(u"end marker"_s))
            << v.reason.toStdString();
    }

    EXPECT_EQ(filesBelow(day()),
              (QStringList{u".camsd-saved"_s, u".camsd-set-aside/bad.jpg"_s, u".camsd-set-aside/bad~2.jpg"_s,
                           u".camsd-set-aside/unrecorded.jpg"_s, u".partial.jpg"_s, u"good.jpg"_s,
                           u"growing.jpg"_s, u"notes.txt"_s}));
    EXPECT_EQ(readFile(setAside(u"bad.jpg"_s)), "set aside before");
    EXPECT_EQ(readFile(setAside(u"bad~2.jpg"_s)), cut);
    // Put back by hand, the damaged file is not vouched for: the record forgot it.
    ASSERT_TRUE(QFile::copy(setAside(u"bad~2.jpg"_s), inDay(u"bad.jpg"_s)));
    const SavedFiles after(day(), Camera);
    EXPECT_EQ(after.state(u"bad.jpg"_s), SavedState::Unknown);
    EXPECT_EQ(after.state(u"good.jpg"_s), SavedState::Complete);
    EXPECT_EQ(after.state(u"growing.jpg"_s), SavedState::Provisional);
    EXPECT_FALSE(readFile(inDay(ManifestName)).contains("bad.jpg"));
}

TEST_F(DayVerifyTest, MovesALinkItselfAndNeverWhatItLeadsTo)
{
    const QString outside = work.filePath(u"outside.jpg"_s);
    writeFile(outside, jpegBytes(u"outside"_s).chopped(2));
    ASSERT_TRUE(QFile::link(outside, inDay(u"link.jpg"_s)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(inDay(u"fifo.avi"_s)).constData(), 0600), 0);

    DayVerifier verifier(day());
    for (const QString& name : {u"link.jpg"_s, u"fifo.avi"_s}) {
        SCOPED_TRACE(name.toStdString());
        const VerifiedRecording v = verifier.verify(name);
        EXPECT_EQ(v.outcome, Outcome::NotWhole);
        EXPECT_EQ(v.setAsideAs, name);
        EXPECT_FALSE(QFileInfo::exists(inDay(name)));
    }
    EXPECT_TRUE(QFileInfo(setAside(u"link.jpg"_s)).isSymLink());
    EXPECT_EQ(readFile(outside), jpegBytes(u"outside"_s).chopped(2));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{u"outside.jpg"_s});
}

TEST_F(DayVerifyTest, LeavesAFileInPlaceWhenItCannotBeSetAside)
{
    writeFile(inDay(u"bad.jpg"_s), "no picture");
    writeFile(inDay(SetAsideFolderName), "a file where the folder should be");
    const VerifiedRecording v = DayVerifier(day()).verify(u"bad.jpg"_s);
    EXPECT_EQ(v.outcome, Outcome::NotWhole);
    EXPECT_TRUE(v.setAsideAs.isEmpty());
    EXPECT_TRUE(v.setAsideFailure.contains(u"is no folder"_s)) << v.setAsideFailure.toStdString();
    EXPECT_EQ(readFile(inDay(u"bad.jpg"_s)), "no picture");
}

TEST_F(DayVerifyTest, TakesOnlyRealDayFoldersOfTheDownloadFolder)
{
    for (const QString& name : {u"20250610"_s, u"2025061"_s, u"notaday1"_s}) {
        ASSERT_TRUE(QDir().mkpath(work.filePath(name)));
    }
    writeFile(work.filePath(u"20250612"_s), "a file");
    ASSERT_TRUE(QFile::link(day(), work.filePath(u"20250613"_s)));
    EXPECT_EQ(dayFoldersIn(work.path()), (QStringList{u"20250610"_s, u"20250611"_s}));
    EXPECT_EQ(dayFoldersIn(work.path() + u'/'), (QStringList{u"20250610"_s, u"20250611"_s}));
}

} // namespace
} // namespace camsd
