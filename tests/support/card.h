// Builds a card folder for a test, laid out as the camera keeps its SD card:
// <root>/<yyyymmdd>/record000/P<yymmdd>_<hhmmss>_<hhmmss>.avi and <root>/<yyyymmdd>/images000/*.jpg.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace camsd {

class TestCard
{
public:
    TestCard(); // an empty card in a fresh temporary folder; throws when none can be made
    TestCard(const TestCard&) = delete;
    TestCard& operator=(const TestCard&) = delete;

    QString root() const; // the card folder, for FakeCam

    // A recording of size bytes (recordingBytes content); start and end are hhmmss. Returns its
    // server path, "/sd/<day>/record000/<name>".
    QString addRecording(const QString& day, const QString& start, const QString& end, qint64 size);
    // One recording per size, from 08:00:00 on, ten minutes each, in that order.
    QStringList addDay(const QString& day, const QList<qint64>& sizes);
    // A small real JPEG picture (unique bytes per name) as <day>/images000/P<yymmdd>_<time>.jpg.
    // Returns its server path.
    QString addSnapshot(const QString& day, const QString& time);
    // Writes <day>/recdata.db as the given records, one after the other, bytes as given. The
    // camera's own index is then replaced by this one.
    void writeDayIndex(const QString& day, const QList<QByteArray>& records);
    // Writes any file below the card (relative path), for odd cases.
    QString writeFile(const QString& relativePath, const QByteArray& bytes);

    QString filePath(const QString& serverPath) const; // the card file behind "/sd/..."
    QByteArray contents(const QString& serverPath) const;

private:
    QTemporaryDir m_dir;
};

// P<yymmdd>_<start>_<end>.avi for day yyyymmdd.
QString recordingName(const QString& day, const QString& start, const QString& end);
// Deterministic bytes: the same name gives the same bytes, different names differ. A slice of the
// content from offset on, so that large files can be written and checked in pieces.
QByteArray recordingBytes(const QString& name, qint64 offset, qint64 length);
// A day index record as the camera writes it: 144 bytes, start time (yyyymmddhhmmss) and length
// in seconds (four digits) in bytes 1 to 18, the server path from byte 19, zero bytes after it.
QByteArray dayIndexRecord(const QString& start, int seconds, const QString& serverPath);
// The record the camera keeps for a recording's server path (times from its name).
QByteArray dayIndexRecordFor(const QString& serverPath);
// A small valid JPEG picture; note is stored in a comment segment to make the bytes unique.
QByteArray jpegBytes(const QString& note = {});

} // namespace camsd
