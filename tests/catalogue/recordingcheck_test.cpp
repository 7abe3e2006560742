// Whether a saved recording is whole, from its structure alone: AVIs and JPGs made here, whole and
// damaged the ways a cut transfer or a disk that lost blocks leaves them, and the demo card's own.
#include "catalogue/recordingcheck.h"

#include "fakecam/riff.h"

#include "support/card.h"
#include "support/fakecam.h"
#include "support/files.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

using Verdict = RecordingCheck::Verdict;

using fakecam::Riff;

// The defaults describe the camera's ordinary AVI: 30 frames, video only, an idx1 index relative
// to the movi name, and the index flag set.
struct AviShape
{
    int frames = 30;
    bool sound = false;         // a second stream, its chunks between the frames
    bool junk = false;          // padding chunks in the movi list
    bool records = false;       // each frame and its sound in a LIST rec
    bool absoluteIndex = false; // idx1 offsets from the file's start
    bool index = true;
    bool claimsIndex = true; // the main header's "has an index" flag
    bool avixList = false;   // a further RIFF AVIX part
};

// Frames of odd and even sizes, so that padding is exercised.
QByteArray frame(int i)
{
    // Encodes "x0", "xx1", "x2", "xx3" and so on, so the text alternates between one and two
    // leading letters.
    return jpegBytes(QString(i % 2 + 1, u'x') + QString::number(i));
}

// Writes one stream's strl list: a strh holding the stream type, its handler and twelve zero
// words, then a strf. Each begin is closed by end with the value it returned, innermost first.
void streamList(Riff& r, const char* type, const char* handler)
{
    const qsizetype strl = r.begin("LIST");
    r.fourcc("strl");
    const qsizetype strh = r.begin("strh");
    r.fourcc(type);
    r.fourcc(handler);
    for (int i = 0; i < 12; ++i) {
        r.u32(0);
    }
    r.end(strh);
    const qsizetype strf = r.begin("strf");
    r.u32(40);
    r.u32(64);
    r.u32(48);
    r.u32(0x00180001);
    r.fourcc(handler);
    r.u32(0);
    r.end(strf);
    r.end(strl);
}

// An AVI as a camera writes one: a header list, the movi list, the idx1 index.
QByteArray avi(const AviShape& shape = {})
{
    Riff r;
    const qsizetype riff = r.begin("RIFF");
    r.fourcc("AVI ");
    const qsizetype hdrl = r.begin("LIST");
    r.fourcc("hdrl");
    const qsizetype avih = r.begin("avih");
    r.u32(100000);
    r.u32(0);
    r.u32(0);
    // 0x10 is the flag this test's "claims an index" cases set or clear; the next word is the
    // frame count.
    r.u32(shape.claimsIndex ? 0x10 : 0);
    r.u32(quint32(shape.frames));
    for (int i = 0; i < 9; ++i) {
        r.u32(0);
    }
    r.end(avih);
    streamList(r, "vids", "MJPG");
    if (shape.sound) {
        streamList(r, "auds", "\1\0\0\0");
    }
    r.end(hdrl);

    const qsizetype movi = r.begin("LIST");
    // The offset of the "movi" name itself. By default idx1 offsets count from here: a chunk at
    // byte 5000 with moviName at 4000 gets offset 1000.
    const qsizetype moviName = r.size();
    r.fourcc("movi");
    struct Entry
    {
        const char* id;
        qsizetype at;
        qsizetype size;
    };
    QList<Entry> entries;
    const auto chunk = [&](const char* id, const QByteArray& data) {
        // Records the chunk's start and its data size before writing, so the index matches the
        // chunk as written.
        entries.append({id, r.size(), data.size()});
        const qsizetype at = r.begin(id);
        r.raw(data);
        r.end(at);
    };
    for (int i = 0; i < shape.frames; ++i) {
        const qsizetype rec = shape.records ? r.begin("LIST") : -1;
        if (shape.records) {
            // A rec list gets an index entry of size 0, at rec - 4.
            entries.append({"rec ", rec - 4, 0});
            r.fourcc("rec ");
        }
        chunk("00dc", frame(i));
        if (shape.sound) {
            chunk("01wb", QByteArray(101 + i, char(0x40 + i)));
        }
        if (shape.records) {
            r.end(rec);
        }
        // A 33-byte JUNK chunk after every fourth frame. Its odd size makes padding appear inside
        // the movi list.
        if (shape.junk && i % 4 == 0) {
            const qsizetype junk = r.begin("JUNK");
            r.raw(QByteArray(33, '\0'));
            r.end(junk);
        }
    }
    r.end(movi);
    if (shape.index) {
        const qsizetype idx1 = r.begin("idx1");
        for (const Entry& e : entries) {
            r.fourcc(e.id);
            r.u32(0x10);
            // absoluteIndex drops the movi base, so the same entry holds its byte offset from the
            // file's start.
            r.u32(quint32(e.at - (shape.absoluteIndex ? 0 : moviName)));
            r.u32(quint32(e.size));
        }
        r.end(idx1);
    }
    r.end(riff);
    if (shape.avixList) {
        // A second RIFF of type AVIX follows the first, with three more frames in its own movi
        // list and no index.
        const qsizetype avix = r.begin("RIFF");
        r.fourcc("AVIX");
        const qsizetype more = r.begin("LIST");
        r.fourcc("movi");
        for (int i = 0; i < 3; ++i) {
            const qsizetype at = r.begin("00dc");
            r.raw(frame(i));
            r.end(at);
        }
        r.end(more);
        r.end(avix);
    }
    return r.bytes();
}

QByteArray zeroed(QByteArray bytes, qsizetype from, qsizetype length)
{
    // Overwrites in place, so the file keeps its size and only its contents are damaged, as when a
    // disk loses blocks.
    bytes.replace(from, length, QByteArray(length, '\0'));
    return bytes;
}

QByteArray withU32(QByteArray bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i) {
        // Writes v little-endian at byte at, as RIFF sizes and idx1 fields are stored. u32At reads
        // them back the same way.
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
    }
    return bytes;
}

qint64 u32At(const QByteArray& bytes, qsizetype at)
{
    return qint64(quint8(bytes[at])) | qint64(quint8(bytes[at + 1])) << 8 |
           qint64(quint8(bytes[at + 2])) << 16 | qint64(quint8(bytes[at + 3])) << 24;
}

QByteArray withText(QByteArray bytes, qsizetype at, const char* text)
{
    // Replaces exactly the text's length, so names such as "05dc" can be swapped without shifting
    // any later offset.
    bytes.replace(at, qsizetype(qstrlen(text)), text);
    return bytes;
}

// An APP1 segment after the JFIF header holding a whole picture, as cameras store a thumbnail:
// its end marker is not the picture's.
QByteArray withThumbnail(QByteArray jpeg)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + jpegBytes(u"thumbnail"_s);
    QByteArray segment("\xff\xe1", 2);
    // The segment's big-endian length counts its own two length bytes, hence payload.size() + 2.
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    // Bytes 4 and 5 hold the big-endian length of the segment that starts at byte 2. Adding 4
    // skips that segment, so for a length of 16 the thumbnail goes in at byte 20.
    const int at = 4 + (quint8(jpeg[4]) << 8 | quint8(jpeg[5]));
    jpeg.insert(at, segment + payload);
    return jpeg;
}

// Image data of three blocks of the check's 64 KiB, with an FF byte as the last of each block:
// a stuffed FF 00, a restart marker, then end, the marker that ends the picture's data.
QByteArray acrossBlocks(const char* end)
{
    QByteArray bytes("\xff\xd8\xff\xe0\x00\x04JF\xff\xda\x00\x04\x01\x00", 14);
    const qsizetype block = 64 * 1024;
    // Image data starts at byte 14, so the special bytes land at 14 + 65535 = 65549, at 65549 +
    // 65535 = 131084 and at 196619, the last of each 64 KiB counted from there. The expected
    // "start marker at byte" below is that third position.
    const qsizetype first = bytes.size() + block - 1;
    bytes += QByteArray(first + 2 * (block - 1) - bytes.size(), '\x11');
    bytes.replace(first, 2, QByteArray("\xff\x00", 2));
    bytes.replace(first + block - 1, 2, "\xff\xd3");
    bytes.replace(first + 2 * (block - 1), 2, end);
    return bytes + "appended";
}

// Whole is a default AVI. The offsets after it are found by searching its bytes, so the damage
// cases below hit the real chunks.
const QByteArray Whole = avi();
const qsizetype MoviName = Whole.indexOf("movi");
const qsizetype FirstFrame = Whole.indexOf("00dc", MoviName);
const qsizetype Index = Whole.indexOf("idx1", MoviName);

struct Case
{
    const char* what;
    const char* name;
    QByteArray bytes;
    Verdict verdict;
    // A fragment that the reason must contain; it is empty for whole files, and every string
    // contains an empty one.
    QString reasonHas; // of the reason, when not whole
};

class RecordingCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    RecordingCheck check(const QString& name, const QByteArray& bytes)
    {
        // The file is written under the case's name because the extension decides which check
        // applies. "a.dat" is judged by its contents, and "A.AVI" shows that the extension's case
        // does not matter.
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return checkRecording(path);
    }

    QTemporaryDir dir;
};

TEST_F(RecordingCheckTest, JudgesEachFileByItsStructure)
{
    // Zeroing 8192 bytes at byte 4096 must land inside the movi list, so the frames must span more
    // than three 4 KiB blocks.
    ASSERT_GT(Index - MoviName, 3 * 4096) << "the frames must span several disk blocks";
    const QByteArray jpeg = jpegBytes(u"snapshot"_s);
    // The byte just after the first segment following the start marker. Zeroing 8 bytes there
    // leaves zeros where the next marker is expected.
    const qsizetype secondSegment = 4 + (quint8(jpeg[4]) << 8 | quint8(jpeg[5]));
    // The idx1 header is 8 bytes and each entry is 16 (id, flags, offset, size), so Index + 8 + 8
    // is entry 1's offset and Index + 8 + 16 + 12 is entry 2's size. A RIFF size excludes its own
    // 8-byte header, so doubling the size is reported as Whole.size() * 2 + 8, and Whole.size() -
    // 8 - 20 ends the list 20 bytes early, inside the index.
    const Case cases[] = {
        {"an AVI as the camera records it", "a.avi", Whole, Verdict::Whole, {}},
        {"sound between the frames, padding in the movi list",
         "a.avi",
         avi({.sound = true, .junk = true}),
         Verdict::Whole,
         {}},
        {"frames grouped in record lists",
         "a.avi",
         avi({.sound = true, .records = true}),
         Verdict::Whole,
         {}},
        {"an index counting from the file's start",
         "a.avi",
         avi({.absoluteIndex = true}),
         Verdict::Whole,
         {}},
        {"no index, and none claimed",
         "a.avi",
         avi({.index = false, .claimsIndex = false}),
         Verdict::Whole,
         {}},
        {"a further AVIX part", "a.avi", avi({.avixList = true}), Verdict::Whole, {}},
        {"an extension in capitals", "A.AVI", Whole, Verdict::Whole, {}},
        {"zeros after its end, up to a block's end",
         "a.avi",
         Whole + QByteArray(4096 - Whole.size() % 4096, '\0'),
         Verdict::Whole,
         {}},
        {"a JPG", "a.jpg", jpeg, Verdict::Whole, {}},
        {"a JPEG", "a.jpeg", jpeg, Verdict::Whole, {}},
        {"a JPG padded with zeros", "a.jpg", jpeg + QByteArray(5000, '\0'), Verdict::Whole, {}},
        // Cameras and editors append metadata after the end marker, some a second picture.
        {"a JPG with metadata after its end",
         "a.jpg",
         jpeg + "\r\nMETA{\"gps\":1}\xff\xd9 trailer",
         Verdict::Whole,
         {}},
        {"a JPG with a picture after its end",
         "a.jpg",
         jpeg + QByteArray(7, '\0') + jpegBytes(u"second"_s),
         Verdict::Whole,
         {}},
        {"a JPG with a thumbnail", "a.jpg", withThumbnail(jpeg), Verdict::Whole, {}},
        {"a JPG whose image data spans blocks", "a.jpg", acrossBlocks("\xff\xd9"), Verdict::Whole, {}},
        {"bytes after its RIFF list", "a.avi", Whole + QByteArray(100, 'z'), Verdict::Whole, {}},
        {"bytes after its AVIX part", "a.avi", avi({.avixList = true}) + "ID3\x04 tags", Verdict::Whole, {}},
        {"another RIFF after its RIFF list",
         "a.avi",
         Whole + withText(Whole.left(12), 8, "WAVE"),
         Verdict::Whole,
         {}},
        {"another name, an AVI inside", "a.dat", Whole, Verdict::Whole, {}},

        {"an empty AVI", "a.avi", {}, Verdict::NotWhole, u"it is empty"_s},
        {"cut inside its RIFF header", "a.avi", Whole.left(10), Verdict::NotWhole,
         u"inside its RIFF header"_s},
        {"cut one byte short", "a.avi", Whole.chopped(1), Verdict::NotWhole, u"cut short"_s},
        {"cut inside its movi list", "a.avi", Whole.left(MoviName + 5000), Verdict::NotWhole, u"cut short"_s},
        {"a RIFF size past the file's end", "a.avi", withU32(Whole, 4, quint32(Whole.size() * 2)),
         Verdict::NotWhole, u"its RIFF header says %1"_s.arg(Whole.size() * 2 + 8)},
        {"a RIFF size that ends inside the index", "a.avi", withU32(Whole, 4, quint32(Whole.size() - 8 - 20)),
         Verdict::NotWhole, u"past the end of its RIFF list"_s},
        {"zeros in the middle, at its old size", "a.avi", zeroed(Whole, 4096, 8192), Verdict::NotWhole,
         u"in its movi list, bytes 00 00 00 00 stand at byte"_s},
        {"a chunk of a stream it does not have", "a.avi", withText(Whole, FirstFrame, "05dc"),
         Verdict::NotWhole, u"in its movi list, \"05dc\" at byte"_s},
        {"text where a chunk's name should be", "a.avi", withText(Whole, FirstFrame, "abcd"),
         Verdict::NotWhole, u"\"abcd\" at byte %1 is no stream's chunk"_s.arg(FirstFrame)},
        {"a frame claiming more than its list holds", "a.avi", withU32(Whole, FirstFrame + 4, 0x00ffffff),
         Verdict::NotWhole, u"past the end of its movi list"_s},
        {"a frame that is no JPEG picture", "a.avi", zeroed(Whole, FirstFrame + 8, 2), Verdict::NotWhole,
         u"does not begin as a JPEG picture"_s},
        {"an index entry between chunks", "a.avi",
         withU32(Whole, Index + 8 + 8, quint32(FirstFrame - MoviName + 2)), Verdict::NotWhole,
         u"entry 1 of its idx1 index"_s},
        {"an index entry of another size", "a.avi", withU32(Whole, Index + 8 + 16 + 12, 7), Verdict::NotWhole,
         u"entry 2 of its idx1 index"_s},
        {"an index zeroed", "a.avi", zeroed(Whole, Index + 8, Whole.size() - Index - 8), Verdict::NotWhole,
         u"entry 1 of its idx1 index"_s},
        {"an index claimed but missing", "a.avi", avi({.index = false}), Verdict::NotWhole, u"no idx1"_s},
        {"no header list", "a.avi", withText(Whole, Whole.indexOf("hdrl"), "hdrx"), Verdict::NotWhole,
         u"no header list"_s},
        {"a further AVIX part cut short", "a.avi", avi({.avixList = true}).chopped(9), Verdict::NotWhole,
         u"its AVIX part at byte %1 says"_s.arg(Whole.size())},
        {"cut inside a further part's header", "a.avi", avi({.avixList = true}).left(Whole.size() + 6),
         Verdict::NotWhole,
         u"inside the header of a further RIFF part at byte %1: cut short"_s.arg(Whole.size())},
        {"a JPG in an AVI's name", "a.avi", jpeg, Verdict::NotWhole, u"AVI's RIFF header"_s},

        {"an empty JPG", "a.jpg", {}, Verdict::NotWhole, u"it is empty"_s},
        {"a JPG without its end marker", "a.jpg", jpeg.chopped(2), Verdict::NotWhole,
         u"end marker (FF D9)"_s},
        {"a JPG whose last bytes were zeroed", "a.jpg", zeroed(jpeg, jpeg.size() - 40, 40), Verdict::NotWhole,
         u"end marker (FF D9)"_s},
        {"a JPG cut inside its header", "a.jpg", jpeg.left(30), Verdict::NotWhole, u"cut short"_s},
        {"a JPG whose image data spans blocks, then another's start", "a.jpg", acrossBlocks("\xff\xd8"),
         Verdict::NotWhole, u"start marker at byte %1"_s.arg(14 + 3 * (64 * 1024 - 1))},
        {"a JPG whose image data spans blocks, cut short", "a.jpg", acrossBlocks("\xff\xd9").chopped(9),
         Verdict::NotWhole, u"end marker (FF D9)"_s},
        {"a JPG with a thumbnail, cut short", "a.jpg", withThumbnail(jpeg).chopped(2), Verdict::NotWhole,
         u"end marker (FF D9)"_s},
        {"a JPG cut inside its image data, padded", "a.jpg", jpeg.chopped(20) + QByteArray(4096, '\0'),
         Verdict::NotWhole, u"end marker (FF D9)"_s},
        {"a JPG written over by another's start", "a.jpg",
         jpeg.left(jpeg.size() - 30) + jpegBytes().mid(0, 60), Verdict::NotWhole, u"inside its picture"_s},
        {"a JPG with zeros in its header", "a.jpg", zeroed(jpeg, secondSegment, 8), Verdict::NotWhole,
         u"where a JPEG marker should be"_s},
        {"an AVI in a JPG's name", "a.jpg", Whole, Verdict::NotWhole, u"start marker (FF D8)"_s},
        {"another name, text inside", "a.dat", "hello", Verdict::NotWhole, u"neither an AVI nor a JPG"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordingCheck result = check(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(result.verdict, c.verdict) << result.reason.toStdString();
        EXPECT_TRUE(result.reason.contains(c.reasonHas)) << result.reason.toStdString();
        // A reason is given exactly when the file is not whole.
        EXPECT_EQ(result.reason.isEmpty(), c.verdict == Verdict::Whole) << result.reason.toStdString();
    }
}

TEST_F(RecordingCheckTest, NeverOpensWhatIsNoFileNorFollowsALink)
{
    const QString outside = dir.filePath(u"outside.avi"_s);
    writeFile(outside, Whole);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"day"_s)));
    const QString fifo = dir.filePath(u"day/fifo.avi"_s);
    // The FIFO, the link to a whole file and a folder named like a picture must each be refused by
    // their kind, and a missing path counts as unreadable, not damaged.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath(u"day/link.avi"_s);
    ASSERT_TRUE(QFile::link(outside, link));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"day/folder.jpg"_s)));

    struct
    {
        QString path;
        Verdict verdict;
        QString reason;
    } const cases[] = {
        // Nobody writes into the FIFO: a check that opened it for reading would wait for ever.
        {fifo, Verdict::NotWhole, u"it is a FIFO, not a file"_s},
        {link, Verdict::NotWhole, u"it is a link, not a file"_s},
        {dir.filePath(u"day/folder.jpg"_s), Verdict::NotWhole, u"it is a folder, not a file"_s},
        {dir.filePath(u"day/gone.avi"_s), Verdict::Unreadable, u"cannot read it"_s},
        {outside, Verdict::Whole, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const RecordingCheck result = checkRecording(c.path);
        // Only the start of the reason is compared, since it may go on with details.
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_TRUE(result.reason.startsWith(c.reason)) << result.reason.toStdString();
    }
}

TEST_F(RecordingCheckTest, ReadsOnlyTheHeadersOfAFileOfGigabytes)
{
    // A movi list with 3 GiB of padding before its frames, made as a sparse file: a check that read
    // the padding, or held the file, would take minutes or run out of memory.
    const qint64 padding = 3LL << 30;
    // The file is written as its head up to the movi name, then a JUNK chunk header, then a 3 GiB
    // hole left by seek, then the rest. quint32(3 << 30) is 3221225472, which fits a 32-bit size.
    const QByteArray small = Whole;
    const QByteArray head = small.left(MoviName + 4);
    const QByteArray tail = small.mid(MoviName + 4);
    const QString path = dir.filePath(u"big.avi"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray junk("JUNK");
    junk += withU32(QByteArray(4, '\0'), 0, quint32(padding));
    // The RIFF size and the movi LIST size each grow by the JUNK chunk's 8-byte header plus its
    // padding, or the check would find the lists ending early.
    QByteArray start = withU32(head, 4, quint32(u32At(small, 4) + 8 + padding));
    start = withU32(start, MoviName - 4, quint32(u32At(small, MoviName - 4) + 8 + padding));
    ASSERT_EQ(file.write(start + junk), start.size() + junk.size());
    ASSERT_TRUE(file.seek(file.pos() + padding));
    // The index counts from the movi list's name: its entries move by the padding.
    QByteArray rest = tail;
    // rest starts at MoviName + 4, so the first entry sits at Index - MoviName - 4 + 8. Each
    // 16-byte entry has its offset at +8.
    for (qsizetype at = Index - MoviName - 4 + 8; at + 16 <= rest.size(); at += 16) {
        rest = withU32(rest, at + 8, quint32(u32At(rest, at + 8) + 8 + padding));
    }
    ASSERT_EQ(file.write(rest), rest.size());
    file.close();

    const RecordingCheck result = checkRecording(path);
    EXPECT_EQ(result.verdict, Verdict::Whole) << result.reason.toStdString();
}

TEST_F(RecordingCheckTest, FindsTheDemoCardsRecordingsAndSnapshotsWhole)
{
    // The test walks every .avi and .jpg under dir once the FakeCam has been made with --demo and
    // that folder.
    const FakeCam cam({}, {u"--demo"_s, dir.path()});
    int checked = 0;
    QDirIterator it(dir.path(), {u"*.avi"_s, u"*.jpg"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        ++checked;
        const RecordingCheck result = checkRecording(path);
        EXPECT_EQ(result.verdict, Verdict::Whole) << result.reason.toStdString();
        QByteArray bytes = readFile(path);
        // The same file, cut anywhere, is not whole.
        const RecordingCheck cut = check(u"cut"_s + path.right(4), bytes.left(bytes.size() * 2 / 3));
        EXPECT_EQ(cut.verdict, Verdict::NotWhole);
    }
    // At least 20 files must be found, so an empty or missing demo card cannot pass the loop
    // without checking anything.
    EXPECT_GE(checked, 20);
}

} // namespace
} // namespace camsd
