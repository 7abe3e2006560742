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

// Each record line is written under this camera address. SavedFiles must be given the same address
// to read it back as saved.
const QString Camera = u"http://127.0.0.1:1/sd/20250611/images000/x.jpg"_s;

// Each test gets a fresh temporary download folder containing one day folder, 20250611.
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
    // The hidden folder inside the day where verify moves files that are not whole.
    QString setAside(const QString& name) const { return day() + u'/' + SetAsideFolderName + u'/' + name; }

    // A file as a save leaves it: written, then noted in the record of saved files.
    void saved(ManifestWriter& record, const QString& name, const QByteArray& bytes, bool provisional = false)
    {
        // The file is written first and its size and modification time read back afterwards, so
        // the record matches the file on disk exactly.
        writeFile(inDay(name), bytes);
        const QFileInfo info(inDay(name));
        record.add(Camera, day(), name, info.size(), info.lastModified().toMSecsSinceEpoch(), provisional);
    }

    QTemporaryDir work;
};

TEST_F(DayVerifyTest, SetsAsideWhatIsNotWholeAndTheRecordForgetsIt)
{
    const QByteArray whole = jpegBytes(u"whole"_s);
    // Dropping the last two bytes leaves a JPEG without its end marker, which is what the reason
    // is expected to name.
    const QByteArray cut = jpegBytes(u"cut"_s).chopped(2);
    ManifestWriter record;
    saved(record, u"good.jpg"_s, whole);
    saved(record, u"bad.jpg"_s, cut);
    // Marked provisional as a file that may still grow, it is left NotJudged even though it is
    // cut.
    saved(record, u"growing.jpg"_s, cut, true);
    // flush writes the record into the day folder as .camsd-saved.
    record.flush();
    // Not recorded, yet still a recording, so it is checked and set aside under its own name.
    writeFile(inDay(u"unrecorded.jpg"_s), cut);
    // A non-recording name and a dot-prefixed partial file both stay out of recordingsIn, and
    // verify leaves them where they are.
    writeFile(inDay(u"notes.txt"_s), "not a recording");
    writeFile(inDay(u".partial.jpg"_s), cut);
    // The same recording set aside by an earlier check stays as it was.
    writeFile(setAside(u"bad.jpg"_s), "set aside before");

    // recordingsIn gives the sorted names of the visible recordings in the day folder.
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
    // bad.jpg already exists in the set-aside folder, so the new copy is named bad~2.jpg and the
    // older one is never overwritten.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const VerifiedRecording v = verifier.verify(c.name);
        EXPECT_EQ(v.name, c.name);
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_EQ(v.setAsideAs, c.setAsideAs);
        EXPECT_TRUE(v.setAsideFailure.isEmpty()) << v.setAsideFailure.toStdString();
        // The reason mentions the end marker exactly when the outcome is NotWhole.
        EXPECT_EQ(v.outcome == Outcome::NotWhole, v.reason.contains(u"end marker"_s))
            << v.reason.toStdString();
    }

    // Nothing was deleted. Every file is either still in the day folder or moved into the
    // set-aside folder, listed by path relative to the day.
    EXPECT_EQ(filesBelow(day()),
              (QStringList{u".camsd-saved"_s, u".camsd-set-aside/bad.jpg"_s, u".camsd-set-aside/bad~2.jpg"_s,
                           u".camsd-set-aside/unrecorded.jpg"_s, u".partial.jpg"_s, u"good.jpg"_s,
                           u"growing.jpg"_s, u"notes.txt"_s}));
    EXPECT_EQ(readFile(setAside(u"bad.jpg"_s)), "set aside before");
    // The moved copy keeps its bytes. Here that is the cut JPEG.
    EXPECT_EQ(readFile(setAside(u"bad~2.jpg"_s)), cut);
    // Put back by hand, the damaged file is not vouched for: the record forgot it.
    ASSERT_TRUE(QFile::copy(setAside(u"bad~2.jpg"_s), inDay(u"bad.jpg"_s)));
    const SavedFiles after(day(), Camera);
    // The copy is back under its old name but counts as Unknown, because verify removed its line
    // from the record.
    EXPECT_EQ(after.state(u"bad.jpg"_s), SavedState::Unknown);
    EXPECT_EQ(after.state(u"good.jpg"_s), SavedState::Complete);
    EXPECT_EQ(after.state(u"growing.jpg"_s), SavedState::Provisional);
    // The name is gone from the record file itself, not only from what SavedFiles reports.
    EXPECT_FALSE(readFile(inDay(ManifestName)).contains("bad.jpg"));
}

TEST_F(DayVerifyTest, ACopyTheSameAsOneSetAsideIsDamagedOnTheCameraAndGoesWithANote)
{
    const QByteArray cut = jpegBytes(u"cut"_s).chopped(2);
    ManifestWriter record;
    saved(record, u"bad.jpg"_s, cut);
    saved(record, u"other.jpg"_s, jpegBytes(u"other"_s).chopped(2));
    record.flush();
    // An older version set aside first, then the one the camera still serves.
    writeFile(setAside(u"bad.jpg"_s), cut.chopped(1));
    writeFile(setAside(u"bad~2.jpg"_s), cut);
    // The same size, another byte: not the same file.
    QByteArray almost = jpegBytes(u"other"_s).chopped(2);
    // The last byte is changed, so the length matches other.jpg but the content does not.
    almost[almost.size() - 1] = 'x';
    writeFile(setAside(u"other.jpg"_s), almost);
    // A Last-Modified as a validator: spaces and a comma must come back as they went.
    const QByteArray validator = "Sun, 06 Nov 1994 08:49:37 GMT";

    DayVerifier verifier(day());
    // An identical copy already set aside marks the file as damaged on the camera. The day copy
    // then leaves without a new set-aside file, and setAsideAs names the existing match,
    // bad~2.jpg.
    const VerifiedRecording v = verifier.verify(u"bad.jpg"_s, validator);
    EXPECT_EQ(v.outcome, Outcome::DamagedOnCamera);
    EXPECT_EQ(v.setAsideAs, u"bad~2.jpg"_s);
    EXPECT_TRUE(v.setAsideFailure.isEmpty()) << v.setAsideFailure.toStdString();
    EXPECT_TRUE(v.reason.contains(u"end marker"_s)) << v.reason.toStdString();
    // The near match does not count, so other.jpg is set aside fresh as other~2.jpg.
    const VerifiedRecording other = verifier.verify(u"other.jpg"_s);
    EXPECT_EQ(other.outcome, Outcome::NotWhole);
    EXPECT_EQ(other.setAsideAs, u"other~2.jpg"_s);

    EXPECT_EQ(filesBelow(day()),
              (QStringList{u".camsd-saved"_s, u".camsd-set-aside/bad.jpg"_s, u".camsd-set-aside/bad~2.jpg"_s,
                           u".camsd-set-aside/other.jpg"_s, u".camsd-set-aside/other~2.jpg"_s}));
    EXPECT_EQ(readFile(setAside(u"bad~2.jpg"_s)), cut);
    const SavedFiles after(day(), Camera);
    // The note keeps the size and the validator byte for byte, spaces and comma included.
    EXPECT_EQ(after.damagedOnCamera(u"bad.jpg"_s), (CameraVersion{cut.size(), validator}));
    // The note stands in place of a saved entry, so the file's state is Unknown.
    EXPECT_EQ(after.state(u"bad.jpg"_s), SavedState::Unknown);
    EXPECT_FALSE(after.damagedOnCamera(u"other.jpg"_s));

    // Another file saved keeps the note; the file saved again drops it; forgetting it drops it too.
    ManifestWriter more;
    // A second writer that adds an unrelated file must keep the existing notes of the record.
    saved(more, u"good.jpg"_s, jpegBytes(u"good"_s));
    more.flush();
    EXPECT_EQ(SavedFiles(day(), Camera).damagedOnCamera(u"bad.jpg"_s),
              (CameraVersion{cut.size(), validator}));
    EXPECT_EQ(SavedFiles(day(), Camera).state(u"good.jpg"_s), SavedState::Complete);
    // noteDamagedOnCamera writes a note directly, and SavedFiles built without a camera still
    // reads it back.
    ASSERT_TRUE(noteDamagedOnCamera(day(), u"gone.jpg"_s, {7, {}}));
    EXPECT_EQ(SavedFiles(day()).damagedOnCamera(u"gone.jpg"_s), (CameraVersion{7, {}}));
    // forgetSaved drops the note along with any entry for that name.
    ASSERT_TRUE(forgetSaved(day(), {u"gone.jpg"_s}));
    EXPECT_FALSE(SavedFiles(day()).damagedOnCamera(u"gone.jpg"_s));
    ManifestWriter again;
    // Saving bad.jpg again replaces its note with a Complete entry.
    saved(again, u"bad.jpg"_s, jpegBytes(u"mended"_s));
    again.flush();
    EXPECT_FALSE(SavedFiles(day(), Camera).damagedOnCamera(u"bad.jpg"_s));
    EXPECT_EQ(SavedFiles(day(), Camera).state(u"bad.jpg"_s), SavedState::Complete);
}

TEST_F(DayVerifyTest, ARecordWithoutNotesStillLoadsAndABrokenNoteIsSkipped)
{
    writeFile(inDay(u"a.jpg"_s), jpegBytes());
    writeFile(inDay(u"b.jpg"_s), jpegBytes(u"b"_s));
    // Builds a record line in the form "size mtime name", taken from the file on disk, so a.jpg
    // can match.
    const auto line = [&](const QString& name) -> QByteArray {
        const QFileInfo info(inDay(name));
        return QByteArray::number(info.size()) + ' ' +
               QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' + name.toUtf8() + '\n';
    };
    // The header line names the camera in the form manifestCamera gives. The entries below it
    // belong to that camera.
    const QByteArray camera = "camera " + manifestCamera(Camera).toUtf8() + '\n';
    struct
    {
        const char* what;
        QByteArray text;
        SavedState a;
        bool noted; // c.jpg is noted damaged on the camera
    } const cases[] = {
        {"a record as earlier versions wrote it", camera + line(u"a.jpg"_s) + "p " + line(u"b.jpg"_s),
         SavedState::Complete, false},
        {"without its last line end", camera + line(u"a.jpg"_s).chopped(1), SavedState::Complete, false},
        {"with CRLF line ends", camera.chopped(1) + "\r\n" + line(u"a.jpg"_s), SavedState::Unknown, false},
        {"a note", camera + line(u"a.jpg"_s) + "d 12 22 c.jpg\n", SavedState::Complete, true},
        {"a note without a name", camera + "d 12 22\n" + line(u"a.jpg"_s), SavedState::Complete, false},
        {"a note of a negative size", camera + "d -1 - c.jpg\n" + line(u"a.jpg"_s), SavedState::Complete,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is overwritten for each case, so no case sees what another left.
        writeFile(inDay(ManifestName), c.text);
        const SavedFiles saved(day(), Camera);
        EXPECT_EQ(saved.state(u"a.jpg"_s), c.a);
        EXPECT_EQ(saved.damagedOnCamera(u"c.jpg"_s).has_value(), c.noted);
    }
}

TEST_F(DayVerifyTest, MovesALinkItselfAndNeverWhatItLeadsTo)
{
    const QString outside = work.filePath(u"outside.jpg"_s);
    writeFile(outside, jpegBytes(u"outside"_s).chopped(2));
    // The link leads to a cut JPEG outside the day folder, so following it would judge that file.
    ASSERT_TRUE(QFile::link(outside, inDay(u"link.jpg"_s)));
    // A FIFO with a recording's name. Verify must handle it without treating it as an ordinary
    // file to read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(inDay(u"fifo.avi"_s)).constData(), 0600), 0);

    DayVerifier verifier(day());
    for (const QString& name : {u"link.jpg"_s, u"fifo.avi"_s}) {
        SCOPED_TRACE(name.toStdString());
        const VerifiedRecording v = verifier.verify(name);
        // Both are judged not whole and moved under their own names.
        EXPECT_EQ(v.outcome, Outcome::NotWhole);
        EXPECT_EQ(v.setAsideAs, name);
        EXPECT_FALSE(QFileInfo::exists(inDay(name)));
    }
    // The link itself was moved and is still a link.
    EXPECT_TRUE(QFileInfo(setAside(u"link.jpg"_s)).isSymLink());
    EXPECT_EQ(readFile(outside), jpegBytes(u"outside"_s).chopped(2));
    // The file the link leads to keeps its bytes, and nothing new appears next to it in the
    // download folder.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{u"outside.jpg"_s});
}

TEST_F(DayVerifyTest, LeavesAFileInPlaceWhenItCannotBeSetAside)
{
    writeFile(inDay(u"bad.jpg"_s), "no picture");
    // A plain file occupies the set-aside folder's name, so the folder cannot be made.
    writeFile(inDay(SetAsideFolderName), "a file where the folder should be");
    const VerifiedRecording v = DayVerifier(day()).verify(u"bad.jpg"_s);
    // The judgement still stands when the move fails. Only setAsideAs stays empty and
    // setAsideFailure says why.
    EXPECT_EQ(v.outcome, Outcome::NotWhole);
    EXPECT_TRUE(v.setAsideAs.isEmpty());
    EXPECT_TRUE(v.setAsideFailure.contains(u"is no folder"_s)) << v.setAsideFailure.toStdString();
    // The file stays in place, untouched.
    EXPECT_EQ(readFile(inDay(u"bad.jpg"_s)), "no picture");
}

TEST_F(DayVerifyTest, TakesOnlyRealDayFoldersOfTheDownloadFolder)
{
    // Only folders named with all eight digits of a day count. 2025061 is too short and notaday1
    // is not digits.
    for (const QString& name : {u"20250610"_s, u"2025061"_s, u"notaday1"_s}) {
        ASSERT_TRUE(QDir().mkpath(work.filePath(name)));
    }
    writeFile(work.filePath(u"20250612"_s), "a file");
    // Neither a plain file with a day's name nor a link to a real day folder is taken.
    ASSERT_TRUE(QFile::link(day(), work.filePath(u"20250613"_s)));
    EXPECT_EQ(dayFoldersIn(work.path()), (QStringList{u"20250610"_s, u"20250611"_s}));
    // A trailing slash on the download folder gives the same sorted list.
    EXPECT_EQ(dayFoldersIn(work.path() + u'/'), (QStringList{u"20250610"_s, u"20250611"_s}));
}

} // namespace
} // namespace camsd
