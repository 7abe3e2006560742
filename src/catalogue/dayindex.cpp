#include "catalogue/dayindex.h"

#include "common/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

constexpr qsizetype BlockSize = 144;
// Large reads keep a 50 MB index from costing hundreds of thousands of system calls; the blocks
// are cut from them exactly as single 144-byte reads would give them from a file.
constexpr qsizetype ChunkSize = BlockSize * 7282;
constexpr qsizetype LastExamined = 71;
constexpr qsizetype EntryFirst = 19;
constexpr qsizetype EntryLength = 50;

bool isKept(unsigned char byte)
{
    return byte >= 32 && byte <= 127;
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw DayIndexError(
        u"Cannot read the day index \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), reason).toStdString());
}

} // namespace

QString dayIndexEntry(QByteArrayView block)
{
    // The last byte of a block is never examined.
    const qsizetype examined = qMin(block.size() - 1, LastExamined);
    QChar entry[EntryLength];
    qsizetype length = 0;
    qsizetype character = 0; // position of the kept character in the record text
    for (qsizetype i = 0; i < examined; ++i) {
        const auto byte = static_cast<unsigned char>(block[i]);
        if (!isKept(byte)) {
            continue;
        }
        ++character;
        if (character >= EntryFirst && character < EntryFirst + EntryLength) {
            entry[length++] = QChar(char16_t(byte));
        }
    }
    return QString(entry, length);
}

QString dayIndexRefusal(QByteArrayView block)
{
    const qsizetype examined = qMin(block.size() - 1, LastExamined);
    qsizetype character = 0;
    qsizetype entryAt = -1; // the byte of the entry's first character
    qsizetype skipped = -1; // the first byte left out after the entry began
    for (qsizetype i = 0; i < examined; ++i) {
        const auto byte = static_cast<unsigned char>(block[i]);
        if (!isKept(byte)) {
            skipped = skipped < 0 && character >= EntryFirst ? i : skipped;
            continue;
        }
        ++character;
        entryAt = character == EntryFirst ? i : entryAt;
        if (character < EntryFirst || character >= EntryFirst + EntryLength) {
            continue;
        }
        if (skipped >= 0 && block[skipped] == '\0') {
            return u"a NUL byte at position %1 ends its name \"%2\", and what follows it is no part of "
                   u"the name"_s.arg(skipped + 1)
                       .arg(dayIndexEntry(block.first(skipped + 1)));
        }
        // Read without the byte, the name would be another than the camera's; with it, it would
        // reach terminals and file names as a command or a line break.
        const qsizetype at = skipped >= 0 ? skipped : byte == 127 ? i : -1;
        if (at >= 0) {
            QByteArrayView raw = block.sliced(entryAt, examined - entryAt);
            while (raw.endsWith('\0')) {
                raw.chop(1);
            }
            const auto bad = static_cast<unsigned char>(block[at]);
            return u"its name \"%1\" holds %2 0x%3 at position %4"_s
                .arg(printableText(QString::fromLatin1(raw)),
                     bad < 32 || bad == 127 ? u"the control character"_s : u"the byte outside ASCII"_s)
                .arg(uint(bad), 2, 16, QChar(u'0'))
                .arg(at + 1);
        }
    }
    return {};
}

QString dayIndexPageKind(QByteArrayView head)
{
    if (head.isEmpty()) {
        return {};
    }
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') {
            return {};
        }
    }
    static const char* const htmlTags[] = {"<html", "<!doctype html", "<head", "<body", "<title", "<h1"};
    const QByteArray lower = head.toByteArray().toLower();
    for (const char* tag : htmlTags) {
        if (lower.contains(tag)) {
            return u"an HTML page"_s;
        }
    }
    return u"a text page"_s;
}

std::optional<QStringList> readDayIndex(const QString& path, QStringList* refused)
{
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fail(path, file.errorString());
    }
    const auto tooLarge = [&path] { fail(path, u"it is larger than 16 MiB, far more than a day's index"_s); };
    if (file.size() > DayIndexMaxBytes) {
        tooLarge();
    }
    QStringList entries;
    entries.reserve(file.size() / BlockSize + 1);
    qint64 total = 0;
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    qsizetype filled = 0;
    qint64 record = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data() + filled, buffer.size() - filled);
        if (got < 0) {
            fail(path, file.errorString());
        }
        filled += got;
        total += got;
        // Also when the file grows while it is read.
        if (total > DayIndexMaxBytes) {
            tooLarge();
        }
        const bool atEnd = got == 0;
        qsizetype used = 0;
        // At the end, what is left is the short last block.
        while (filled - used >= BlockSize || (atEnd && used < filled)) {
            const qsizetype n = qMin(BlockSize, filled - used);
            const QByteArrayView block(buffer.constData() + used, n);
            ++record;
            if (const QString why = dayIndexRefusal(block); !why.isEmpty()) {
                if (refused != nullptr) {
                    refused->append(u"record %1: %2"_s.arg(record).arg(why));
                }
            } else if (QString entry = dayIndexEntry(block); !entry.isEmpty()) {
                entries.append(std::move(entry));
            }
            used += n;
        }
        if (atEnd) {
            break;
        }
        std::memmove(buffer.data(), buffer.constData() + used, size_t(filled - used));
        filled -= used;
    }
    return entries;
}

DayIndexRead readDayIndexFile(const QString& path, QStringList* refused)
{
    try {
        return {readDayIndex(path, refused), {}};
    } catch (const DayIndexError& e) {
        return {std::nullopt, {Error::Kind::DayIndexUnreadable, QString::fromStdString(e.what()), path}};
    }
}

} // namespace camsd
