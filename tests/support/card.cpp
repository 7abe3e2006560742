/*
 * Builds a throwaway camera card in a temporary folder for tests: recordings, snapshots and day
 * index files in the camera's layout, each recording or snapshot returned by its "/sd/..." server
 * path. filePath and contents map such a path back onto the card folder by dropping the "/sd/"
 * prefix. Recording content comes from recordingBytes, which is deterministic per name and offset,
 * so a test can recompute any slice it expects to download. dayIndexRecord and dayIndexRecordFor
 * produce the fixed 144-byte records that writeDayIndex joins into recdata.db. Any step that fails
 * throws through check instead of returning an error.
 */
#include "card.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <stdexcept>

namespace camsd {

namespace {

// A 16x12 picture: sky, grass, sun.
const char* const SmallJpeg =
    "/9j/4AAQSkZJRgABAQEAZABkAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19i"
    "Z2hnPk1xeXBkeFxlZ2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2Nj"
    "Y2NjY2NjY2P/wAARCAAMABADASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUF"
    "BAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVW"
    "V1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi"
    "4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAEC"
    "AxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVm"
    "Z2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq"
    "8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDIq1I9odPjRInF0G+dyeCOff6dqr0VUsZe2m3mcKdj/9k=";

// Turns a failed setup step into a std::runtime_error prefixed "test card: ", so a broken card
// stops the test at once.
void check(bool ok, const QString& what)
{
    if (!ok) {
        throw std::runtime_error(QString(QStringLiteral("test card: ") + what).toStdString());
    }
}

// Hashes the name's UTF-8 bytes, so equal names always give equal seeds and a file's content can
// be predicted in a later run.
quint32 nameSeed(const QString& name)
{
    quint32 h = 2166136261U; // FNV-1a: stable across runs, unlike qHash
    for (const char c : name.toUtf8()) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
    }
    return h;
}

// Drops the century from a yyyymmdd day, giving the yymmdd used in file names.
QString yymmdd(const QString& day)
{
    return day.mid(2, 6);
}

} // namespace

TestCard::TestCard()
{
    // The QTemporaryDir has already tried to create its folder here; an invalid one means no card
    // can exist, so construction throws.
    check(m_dir.isValid(), QStringLiteral("cannot make a temporary folder: ") + m_dir.errorString());
}

QString TestCard::root() const
{
    return m_dir.path();
}

QString TestCard::writeFile(const QString& relativePath, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(relativePath);
    // Creates every missing parent folder first, so relativePath may reach any depth below the
    // card.
    check(QDir().mkpath(QFileInfo(path).path()), QStringLiteral("cannot make the folder of ") + path);
    QFile f(path);
    // A short write counts as failure, so a full disk cannot leave a truncated file behind
    // unnoticed.
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
          QStringLiteral("cannot write ") + path);
    return path;
}

QString TestCard::addRecording(const QString& day, const QString& start, const QString& end, qint64 size)
{
    const QString name = recordingName(day, start, end);
    const QString relative = day + QStringLiteral("/record000/") + name;
    const QString path = m_dir.filePath(relative);
    check(QDir().mkpath(QFileInfo(path).path()), QStringLiteral("cannot make the folder of ") + path);
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), QStringLiteral("cannot write ") + path);
    // Writes in 1 MiB pieces so a large recording never has to be held in memory whole; a size of
    // 0 skips the loop and leaves an empty file.
    constexpr qint64 Piece = 1 << 20;
    for (qint64 at = 0; at < size; at += Piece) {
        // Passing the absolute offset makes each piece continue the same byte sequence, so the
        // file equals recordingBytes(name, 0, size).
        const QByteArray piece = recordingBytes(name, at, std::min(Piece, size - at));
        check(f.write(piece) == piece.size(), QStringLiteral("cannot write ") + path);
    }
    return QStringLiteral("/sd/") + relative;
}

QStringList TestCard::addDay(const QString& day, const QList<qint64>& sizes)
{
    QStringList paths;
    // Recordings follow one another without gaps: for three sizes the names run 080000_081000,
    // 081000_082000 and 082000_083000.
    QTime start(8, 0, 0);
    for (const qint64 size : sizes) {
        const QTime end = start.addSecs(600);
        paths << addRecording(day, start.toString(QStringLiteral("HHmmss")),
                              end.toString(QStringLiteral("HHmmss")), size);
        start = end;
    }
    return paths;
}

QString TestCard::addSnapshot(const QString& day, const QString& time)
{
    const QString relative =
        day + QStringLiteral("/images000/P") + yymmdd(day) + u'_' + time + QStringLiteral(".jpg");
    writeFile(relative, jpegBytes(relative));
    return QStringLiteral("/sd/") + relative;
}

void TestCard::writeDayIndex(const QString& day, const QList<QByteArray>& records)
{
    QByteArray bytes;
    for (const QByteArray& r : records) {
        bytes += r;
    }
    writeFile(day + QStringLiteral("/recdata.db"), bytes);
}

QString TestCard::filePath(const QString& serverPath) const
{
    check(serverPath.startsWith(QStringLiteral("/sd/")), QStringLiteral("not a card path: ") + serverPath);
    // Strips the four characters of "/sd/" and resolves the rest under the card folder.
    return m_dir.filePath(serverPath.mid(4));
}

QByteArray TestCard::contents(const QString& serverPath) const
{
    QFile f(filePath(serverPath));
    check(f.open(QIODevice::ReadOnly), QStringLiteral("cannot read ") + f.fileName());
    return f.readAll();
}

QString recordingName(const QString& day, const QString& start, const QString& end)
{
    return QStringLiteral("P") + yymmdd(day) + u'_' + start + u'_' + end + QStringLiteral(".avi");
}

QByteArray recordingBytes(const QString& name, qint64 offset, qint64 length)
{
    const quint32 seed = nameSeed(name);
    // Each byte depends only on its absolute position and the name's seed, never on earlier bytes,
    // so any slice can be produced on its own.
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i) {
        const auto at = static_cast<quint64>(offset + i);
        const quint64 mixed = (at * 2654435761U) ^ (at >> 7) ^ seed;
        // Takes one of the four low bytes of mixed, chosen by the position modulo 4.
        bytes[i] = static_cast<char>((mixed >> (8 * (at % 4))) & 0xff);
    }
    return bytes;
}

QByteArray dayIndexRecord(const QString& start, int seconds, const QString& serverPath)
{
    // Fills bytes 1 to 14 with the start, padded with spaces or cut to fit.
    QByteArray record = start.toLatin1().leftJustified(14, ' ', true);
    // Clamps the length to four digits and pads it with zeros: 600 becomes "0600", 12345 becomes
    // "9999" and -5 becomes "0000".
    record += QByteArray::number(std::clamp(seconds, 0, 9999)).rightJustified(4, '0');
    // Keeps at most 126 path bytes, so even a long path leaves the record at exactly 144 bytes
    // after zero padding.
    record += serverPath.toLatin1().left(144 - 18);
    record.append(144 - record.size(), '\0');
    return record;
}

QByteArray dayIndexRecordFor(const QString& serverPath)
{
    static const QRegularExpression Pattern(
        QStringLiteral("^/sd/(\\d{8})/record000/P(\\d{6})_(\\d{6})_(\\d{6})\\.avi$"));
    const QRegularExpressionMatch m = Pattern.match(serverPath);
    check(m.hasMatch(), QStringLiteral("not a recording path: ") + serverPath);
    const auto seconds = [](const QString& hhmmss) {
        return QTime::fromString(hhmmss, QStringLiteral("HHmmss")).msecsSinceStartOfDay() / 1000;
    };
    // A recording that runs past midnight gives a negative difference, which wraps by a day: start
    // 235500 and end 000500 give 300 - 86100 = -85800, plus 86400 = 600 seconds.
    int length = seconds(m.captured(4)) - seconds(m.captured(3));
    if (length < 0) {
        length += 24 * 3600;
    }
    // Rebuilds the full yyyymmddhhmmss start from the yymmdd in the name, with the century fixed
    // at 20.
    return dayIndexRecord(QStringLiteral("20") + m.captured(2) + m.captured(3), length, serverPath);
}

QByteArray jpegBytes(const QString& note)
{
    QByteArray jpeg = QByteArray::fromBase64(SmallJpeg);
    if (!note.isEmpty()) {
        // Caps the note so the segment length, which counts its own two bytes, still fits in 16
        // bits.
        const QByteArray text = note.toUtf8().left(60000);
        // A comment segment is the 0xFF 0xFE marker, then a big-endian length, then the text;
        // decoders skip it, so the picture stays the same while the bytes differ.
        QByteArray comment("\xff\xfe", 2);
        const auto length = static_cast<quint16>(text.size() + 2);
        comment += static_cast<char>(length >> 8);
        comment += static_cast<char>(length & 0xff);
        comment += text;
        // After the JFIF header, which readers expect right behind the start-of-image marker.
        const int at = 4 + ((static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]));
        jpeg.insert(at, comment);
    }
    return jpeg;
}

} // namespace camsd
