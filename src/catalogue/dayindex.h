#pragma once
// The camera's day index ("recdata.db"): 144-byte records, each naming one recording.
#include "common/error.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace camsd {

// About 116,000 records; a real day holds about 1,500. Beyond it the file is no day's index, and
// its list would cost memory without bound; a fetch stops there too.
inline constexpr qint64 DayIndexMaxBytes = qint64(16) << 20;

class DayIndexError : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
};

// The entry of one block of up to 144 bytes: of its positions 1 to the smaller of n-1 and 71,
// the bytes 32..127 become characters of the same code, the others are skipped; the entry is
// characters 19..68 of that text (empty when it is shorter than 19).
QString dayIndexEntry(QByteArrayView block);

// Why the block is no record to trust (empty: it is one): a NUL byte between characters of its
// entry ends the camera's name there, and reading on would join two halves into a name that is
// none; any other byte left out between them (a control character, a byte outside ASCII) would
// make another name of it, and DEL among them would reach a terminal or a file name as it is.
QString dayIndexRefusal(QByteArrayView block);

// What a file fetched as a day's index is, by its first bytes (head), when it is a page that a web
// server sent in its place: "an HTML page" or "a text page"; empty when it may be an index. Every
// record of the camera ends in zero bytes, so text without one, and with no control character
// but a line end or a tab, is no index.
QString dayIndexPageKind(QByteArrayView head);

// The non-empty entries of the file's blocks, in file order; a short last block is read like the
// others. A refused block (dayIndexRefusal) gives no entry: "record N: REASON" goes to refused
// when it is given, and the other records are read on. nullopt when the file does not exist. Opens the file
// read-only. Throws DayIndexError, naming the file and the system's reason, when it cannot be opened or read,
// and when it holds more than 16 MiB (no more than that is ever read).
std::optional<QStringList> readDayIndex(const QString& path, QStringList* refused = nullptr);

// readDayIndex for a caller outside the catalogue, which takes what went wrong as a value.
struct DayIndexRead
{
    std::optional<QStringList> entries; // nullopt when the file does not exist, or on an error
    Error error;                        // DayIndexUnreadable, with readDayIndex's sentence
};
DayIndexRead readDayIndexFile(const QString& path, QStringList* refused = nullptr);

} // namespace camsd
