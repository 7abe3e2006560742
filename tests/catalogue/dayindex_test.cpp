/*
 * Checks the reader of a camera's day index. The file is cut into 144-byte blocks, and each block
 * gives one recording path taken from a fixed window of its bytes. A block with bad bytes inside
 * its name is refused with a printable reason, and a page sent in place of the index is
 * recognised. readDayIndex gives no value for a missing file and throws DayIndexError for an
 * unreadable or oversized one; readDayIndexFile returns the same outcomes as a value.
 */
#include "catalogue/dayindex.h"
#include "support/printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

// Printable bytes that name their own position: "A".."Z", "a".."z", "0".."9", then again.
QByteArray printable(qsizetype count)
{
    // 62 characters, so byte i is alphabet[i % 62]: the first 62 bytes all differ, and a cut can
    // be checked against its position.
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray bytes;
    for (qsizetype i = 0; i < count; ++i) {
        bytes.append(alphabet[i % alphabet.size()]);
    }
    return bytes;
}

// One character per byte with the same code, which is the mapping dayIndexEntry is shown to use
// below.
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

class DayIndexFile : public ::testing::Test
{
protected:
    // Truncates, so each write in a loop replaces the last; the path is returned even if the open
    // failed, and the expectation records the failure.
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(u"recdata.db"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

// The rule these cases pin: positions 1 to 71 are examined, or up to one before the end of a
// shorter block, and bytes outside 32..127 are skipped; kept characters 19 to 68 form the entry,
// at most 50. Example: with 20 bytes only 1..19 are examined, so the entry is byte 19 alone.
TEST(DayIndexEntry, KeepsBytes32To127AndCutsCharacters19To68)
{
    const QByteArray full = printable(144);
    // The two NUL bytes are skipped and shift every kept character by two, so the entry starts at
    // byte 21.
    QByteArray twoZerosFirst = QByteArray(2, '\0') + printable(142);
    QByteArray oneSkippedInside = printable(144);
    // Index 39 is position 40; it is skipped, so kept character 40 is byte 41 and the entry is
    // bytes 19..39, then 41..69.
    oneSkippedInside[39] = '\x1f';
    QByteArray highBytes = printable(144);
    // 0x7f is 127 and is kept; 0x80 and 0xff at positions 21 and 22 are skipped, so the entry is
    // bytes 19 and 20, then 23..70.
    highBytes[19] = '\x7f';
    highBytes[20] = '\x80';
    highBytes[21] = '\xff';
    struct Case
    {
        const char* name;
        QByteArray block;
        QString entry;
    };
    const Case cases[] = {
        {"all printable: bytes 19..68", full, latin1(full.mid(18, 50))},
        {"two zero bytes first: bytes 21..70", twoZerosFirst, latin1(twoZerosFirst.mid(20, 50))},
        {"one skipped byte inside: ends with byte 69", oneSkippedInside,
         latin1(oneSkippedInside.mid(18, 21) + oneSkippedInside.mid(40, 29))},
        {"127 kept, 128 and 255 skipped", highBytes, latin1(highBytes.mid(18, 2) + highBytes.mid(22, 48))},
        // Position 72 on is never examined, even when 1..71 give fewer than 68 characters.
        {"only 71 positions", QByteArray(40, '\0') + printable(104), latin1(printable(31).mid(18))},
        {"18 characters: empty", printable(18) + QByteArray(126, '\0'), u""_s},
        {"19 bytes: the last is not examined", printable(19), u""_s},
        {"20 bytes: one character", printable(20), latin1(printable(19).mid(18))},
        {"30 bytes: characters 19..29", printable(30), latin1(printable(29).mid(18))},
        {"one byte", "A", u""_s},
        {"no bytes", "", u""_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dayIndexEntry(c.block), c.entry) << c.name;
    }
}

TEST(DayIndexEntry, ByteValuesBecomeTheCharacterOfTheSameCode)
{
    QByteArray block = printable(144);
    for (int i = 0; i < 50; ++i) {
        // Codes 0x60 to 0x7f in turn, all within the kept range, including 127.
        block[18 + i] = char(0x60 + (i % 32));
    }
    const QString entry = dayIndexEntry(block);
    ASSERT_EQ(entry.size(), 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(entry[i].unicode(), 0x60 + (i % 32));
    }
}

TEST_F(DayIndexFile, TheCamerasIndexGivesItsRecordingPathsInFileOrder)
{
    const auto entries = readDayIndex(QStringLiteral(CAMSD_TEST_DATA "/catalogue/recdata.db"));
    ASSERT_TRUE(entries.has_value());
    const QStringList expected = {
        u"/sd/20261211/record000/P261211_080000_081000.avi"_s,
        u"/sd/20261211/record000/P261211_081000_082000.avi"_s,
        u"/sd/20261211/record000/P261211_082000_082512.avi"_s,
    };
    EXPECT_EQ(*entries, expected);
}

TEST_F(DayIndexFile, BlocksOf144BytesUpToAShortLastOne)
{
    const QByteArray a = printable(144);
    const QByteArray b = printable(144).toLower();
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList entries;
    };
    // A short last block is read by the same rule, so 30 bytes give characters 19..29 of b; a
    // 19-byte block and an all-zero block give an empty entry, and an empty entry adds no row.
    const Case cases[] = {
        {"empty file", "", {}},
        {"three records", a + b + a, {latin1(a.mid(18, 50)), latin1(b.mid(18, 50)), latin1(a.mid(18, 50))}},
        {"144 + 30 bytes", a + b.left(30), {latin1(a.mid(18, 50)), latin1(b.mid(18, 11))}},
        {"short last block of 19 bytes", a + b.left(19), {latin1(a.mid(18, 50))}},
        {"a zero block makes no row",
         a + QByteArray(144, '\0') + b,
         {latin1(a.mid(18, 50)), latin1(b.mid(18, 50))}},
    };
    for (const auto& c : cases) {
        const auto entries = readDayIndex(write(c.bytes));
        ASSERT_TRUE(entries.has_value()) << c.name;
        EXPECT_EQ(*entries, c.entries) << c.name;
    }
}

namespace {

// A record as the camera writes it: 18 characters, the name, NUL bytes up to 144.
QByteArray record(const QByteArray& name)
{
    // The 18 characters fill positions 1..18, so the name starts at position 19, the entry's first
    // character; NUL padding brings the record to 144 bytes.
    const QByteArray bytes = "202506100800000600" + name;
    return bytes + QByteArray(144 - bytes.size(), '\0');
}

} // namespace

TEST_F(DayIndexFile, ANulInsideANameRefusesThatRecordAndTheOthersAreRead)
{
    const QByteArray a = "/sd/20250610/record000/P250610_080000_081000.avi";
    const QByteArray b = "/sd/20250610/record000/P250610_081000_082000.avi";
    struct Case
    {
        const char* name;
        QByteArray block;
        bool refused;
    };
    // A NUL before the name or among the first 18 characters is not refused, but one inside the
    // name with a kept character after it is. In the last case, 18 + 48 + 2 = 68 bytes put the NUL
    // at position 69, and "zz" at 70..71 would be kept characters 69 and 70, past the entry.
    const Case cases[] = {
        {"a name ended by NUL bytes", record(a), false},
        {"NUL bytes before the name", QByteArray(3, '\0') + record(a).left(141), false},
        {"a NUL among the first 18 characters", "2025\0" + record(a).left(143), false},

        {"a NUL inside the name",
         record(QByteArray("/sd/20250610/rec") + '\0' + "ord000/P250610_080000_081000.avi"), true},
        {"a NUL before the name's last character", record(QByteArray("/sd/20250610/x.av") + '\0' + "i"),
         true},
        {"what follows a NUL past character 68 joins nothing",
         record(a + "xx").left(68) + "\0zzz" + QByteArray(72, '\0'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!dayIndexRefusal(c.block).isEmpty(), c.refused) << c.name;
    }

    QStringList refused;
    // The refused block sits between two good ones: it is reported as record 2 with the name up to
    // its NUL, and the records on either side are still returned.
    const auto entries = readDayIndex(write(record(a) + cases[3].block + record(b)), &refused);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, (QStringList{latin1(a), latin1(b)}));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith(u"record 2: a NUL byte"_s)) << refused[0].toStdString();
    EXPECT_TRUE(refused[0].contains(u"\"/sd/20250610/rec\""_s)) << refused[0].toStdString();
}

TEST(DayIndexRefusal, AControlCharacterOrAByteOutsideAsciiInsideANameRefusesTheRecord)
{
    const QByteArray name = "/sd/20250610/record000/P250610_080000_081000.avi";
    // The name with byte inserted before its character at.
    const auto with = [&](qsizetype at, const QByteArray& bytes) {
        return record(name.left(at) + bytes + name.mid(at));
    };
    struct Case
    {
        const char* what;
        QByteArray block;
        QString refusal; // a part of it; empty: not refused
    };
    // DEL (127) is kept by dayIndexEntry yet still refuses the record, both inside the name and as
    // its last character. CR and LF after the name refuse nothing, unlike CR and LF inside it, and
    // neither does a control byte among the first 18 positions.
    const Case cases[] = {
        {"ESC", with(24, "\x1b[2J"), u"holds the control character 0x1b at position 43"_s},
        {"CR", with(24, "\r"), u"the control character 0x0d"_s},
        {"LF before a line of its own", with(24, "\nsaved 99, failed 0"), u"the control character 0x0a"_s},
        {"DEL, which the reader keeps", with(24, "\x7f"), u"the control character 0x7f"_s},
        {"DEL as the name's last character", record(name + "\x7f"), u"the control character 0x7f"_s},
        {"a byte outside ASCII", with(24, "\xc3\xa9"), u"the byte outside ASCII 0xc3"_s},
        {"the name is shown escaped", with(24, "\x1b"), u"\"/sd/20250610/record000/P\\x1b250610_"_s},
        {"a clean name", record(name), {}},
        {"line ends after the name end nothing", record(name + "\r\n"), {}},
        {"a control character among the first 18 characters", "2025\x01" + record(name).left(143), {}},
    };
    for (const Case& c : cases) {
        const QString got = dayIndexRefusal(c.block);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(got.isEmpty()) << c.what << ": " << got.toStdString();
        } else {
            // Names in the message are shown escaped, as in the "\x1b" case, so no raw ESC, CR, LF
            // or DEL appears in it.
            EXPECT_TRUE(got.contains(c.refusal)) << c.what << ": " << got.toStdString();
            // Nothing of the name reaches a terminal raw.
            EXPECT_FALSE(got.contains(u'\x1b') || got.contains(u'\r') || got.contains(u'\n') ||
                         got.contains(u'\x7f'))
                << c.what;
        }
    }
}

TEST(DayIndexPageKind, APageSentInPlaceOfTheIndexIsNamedAndAnIndexIsNot)
{
    const QByteArray index = record("/sd/20250610/record000/P250610_080000_081000.avi");
    // HTML is named whatever its case, even behind a UTF-8 byte order mark; plain text and JSON
    // are named a text page. An index, zero bytes, an empty head and the last head, which holds a
    // control byte, are named nothing.
    const std::pair<QByteArray, QString> cases[] = {
        {"<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<center><h1>404 Not "
         "Found</h1></center>\r\n</body>\r\n</html>\r\n",
         u"an HTML page"_s},
        {"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<HTML><HEAD>\n<TITLE>404 Not Found</TITLE>",
         u"an HTML page"_s},
        {"\xef\xbb\xbf<html><body>Login</body></html>", u"an HTML page"_s},
        {"Not Found\n", u"a text page"_s},
        {"404 page not found", u"a text page"_s},
        {"{\"error\": \"no such file\"}\r\n", u"a text page"_s},
        {index, {}},
        {index + index, {}},
        {QByteArray(144, '\0'), {}},
        {"", {}},
        {"2025061008000006\x01/sd/x", {}},
    };
    for (const auto& [head, kind] : cases) {
        EXPECT_EQ(dayIndexPageKind(head), kind) << head.left(40).toStdString();
    }
}

TEST_F(DayIndexFile, LargeFilesAreCutIntoTheSameBlocks)
{
    // Enough records to span several reads, with a short block at the end.
    QByteArray bytes;
    QStringList expected;
    // Each record holds 14 digits, a number from 1000 to 9999 (always 4 digits), a 43-character
    // path and 83 zero bytes, 144 in all; 20000 records make 2,880,000 bytes.
    for (int i = 0; i < 20000; ++i) {
        const QByteArray path = "/sd/20261211/record000/P261211_" + QByteArray::number(100000 + i) + "_x.avi";
        bytes += "20261211080000" + QByteArray::number(1000 + i % 9000) + path +
                 QByteArray(144 - 18 - path.size(), '\0');
        expected.append(latin1(path));
    }
    // In a 40-byte block the last byte is not examined, so its entry is bytes 19..39.
    bytes += printable(40);
    expected.append(latin1(printable(39).mid(18)));
    const auto entries = readDayIndex(write(bytes));
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, expected);
}

TEST_F(DayIndexFile, AnIndexUpTo16MiBIsReadAndALargerOneIsRefused)
{
    // 16 << 20 is 16,777,216 bytes: a file of exactly that size is read, and one byte more throws
    // DayIndexError.
    const qint64 bound = qint64(16) << 20;
    const QString path = dir.filePath(u"recdata.db"_s);
    for (const qint64 size : {bound, bound + 1}) {
        SCOPED_TRACE(size);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(file.resize(size)); // zero blocks: no rows, but every byte to read
        file.close();
        if (size <= bound) {
            const auto entries = readDayIndex(path);
            ASSERT_TRUE(entries.has_value());
            EXPECT_TRUE(entries->isEmpty());
            continue;
        }
        try {
            (void)readDayIndex(path);
            FAIL() << "no error";
        } catch (const DayIndexError& e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(u"larger than 16 MiB"_s)) << e.what();
        }
    }
}

TEST_F(DayIndexFile, AMissingFileIsNoIndexAndNoError)
{
    const auto entries = readDayIndex(dir.filePath(u"recdata.db"_s));
    EXPECT_FALSE(entries.has_value());
}

TEST_F(DayIndexFile, AFileThatCannotBeReadNamesItselfAndTheReason)
{
    // Tests may run as root, who may read anything: a directory cannot be read as a file.
    const QString path = dir.filePath(u"recdata.db"_s);
    // A directory at the index's path fails to read whatever the user's rights, and the message
    // must name the path and say it is a directory.
    ASSERT_TRUE(QDir().mkpath(path));
    try {
        (void)readDayIndex(path);
        FAIL() << "no error";
    } catch (const DayIndexError& e) {
        const QString message = QString::fromStdString(e.what());
        EXPECT_TRUE(message.contains(path)) << e.what();
        EXPECT_TRUE(message.contains(u"directory"_s, Qt::CaseInsensitive)) << e.what();
    }
}

TEST(DayIndex, IsOpenedReadOnly)
{
    // A running program cannot be opened for writing, not even by root, so an open that asked
    // for write access would fail here.
    const auto entries = readDayIndex(u"/proc/self/exe"_s);
    ASSERT_TRUE(entries.has_value());
    // Some 144-byte block of the executable yields a non-empty entry, so the read got past the
    // open.
    EXPECT_FALSE(entries->isEmpty());
}

// What the window reads: the same file, with what went wrong as a value naming the file.
TEST_F(DayIndexFile, ReadAsAValueAnUnreadableIndexIsItsErrorAndAMissingOneNone)
{
    const QString missing = dir.filePath(u"recdata.db"_s);
    // A missing file gives no entries and an error that reports no failure, matching
    // readDayIndex's absent result.
    const DayIndexRead none = readDayIndexFile(missing);
    EXPECT_FALSE(none.entries.has_value());
    EXPECT_FALSE(none.error.failed());

    const QString folder = dir.filePath(u"folder.db"_s);
    ASSERT_TRUE(QDir().mkpath(folder)); // a folder where the file should be cannot be read
    const DayIndexRead unreadable = readDayIndexFile(folder);
    EXPECT_FALSE(unreadable.entries.has_value());
    // A folder in the file's place becomes an error value rather than an exception: kind
    // DayIndexUnreadable, the path, and a detail naming the path.
    EXPECT_EQ(unreadable.error.kind, Error::Kind::DayIndexUnreadable);
    EXPECT_EQ(unreadable.error.path, folder);
    EXPECT_TRUE(unreadable.error.detail.contains(folder)) << unreadable.error.detail.toStdString();

    // One all-zero block gives a value holding an empty list, unlike the missing file's absent
    // value.
    const DayIndexRead read = readDayIndexFile(write(QByteArray(144, '\0')));
    ASSERT_TRUE(read.entries.has_value());
    EXPECT_TRUE(read.entries->isEmpty());
    EXPECT_FALSE(read.error.failed());
}
