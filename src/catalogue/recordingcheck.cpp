#include "catalogue/recordingcheck.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

using Verdict = RecordingCheck::Verdict;

// Thrown where the structure breaks: the file is not whole.
struct Broken
{
    QString reason;
};

// Thrown when the file cannot be read: nothing is known of it.
struct ReadError
{
    QString reason;
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class OpenFile
{
public:
    explicit OpenFile(int fd) : m_fd(fd) {}
    ~OpenFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Pieces of the file through one block of blockSize bytes: walking many small headers costs few
// system calls, and memory stays one block whatever the file's size.
class Reader
{
public:
    Reader(int fd, qint64 size, qint64 blockSize) : m_fd(fd), m_size(size), m_blockSize(blockSize) {}
    qint64 size() const { return m_size; }

    // The n bytes at offset, which the caller has found to lie in the file; valid until the next call.
    QByteArrayView at(qint64 offset, qint64 n)
    {
        if (m_blockAt < 0 || offset < m_blockAt || offset + n > m_blockAt + m_block.size()) {
            fill(offset, std::max(n, std::min(m_blockSize, m_size - offset)));
        }
        return QByteArrayView(m_block).sliced(offset - m_blockAt, n);
    }

private:
    void fill(qint64 offset, qint64 length)
    {
        m_blockAt = -1;
        m_block.resize(length);
        qint64 got = 0;
        while (got < length) {
            const ssize_t r = ::pread(m_fd, m_block.data() + got, size_t(length - got), offset + got);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r < 0) {
                throw ReadError{u"cannot read it: %1"_s.arg(systemError(errno))};
            }
            if (r == 0) {
                throw ReadError{u"it grew shorter while it was read"_s};
            }
            got += r;
        }
        m_blockAt = offset;
    }

    int m_fd;
    qint64 m_size;
    qint64 m_blockSize;
    QByteArray m_block;
    qint64 m_blockAt = -1;
};

// Small probes (chunk headers, first bytes of a frame) and the sequential read of an index.
constexpr qint64 ProbeBlock = 4096;
constexpr qint64 IndexBlock = 64 * 1024;

quint32 le32(QByteArrayView b, qsizetype i)
{
    return quint32(quint8(b[i])) | quint32(quint8(b[i + 1])) << 8 | quint32(quint8(b[i + 2])) << 16 |
           quint32(quint8(b[i + 3])) << 24;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isPrintable(QByteArrayView id)
{
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// A four-character code as the messages show it: its text, or its bytes when they are no text.
QString shown(QByteArrayView id)
{
    if (isPrintable(id)) {
        return u'"' + QString::fromLatin1(id) + u'"';
    }
    return u"bytes "_s + QString::fromLatin1(id.toByteArray().toHex(' '));
}

// ---- AVI

struct Stream
{
    bool mjpeg = false; // its frames are JPEG pictures, each beginning with FF D8
};

// A stream number is two digits, so there are 100 at most: what a header names beyond is damage.
constexpr std::size_t MaxStreams = 100;
constexpr quint32 HasIndexFlag = 0x10;

class Avi
{
public:
    explicit Avi(int fd, qint64 size) : m_probe(fd, size, ProbeBlock), m_index(fd, size, IndexBlock) {}

    void check()
    {
        const qint64 size = m_probe.size();
        if (size < 12) {
            throw Broken{u"it ends after %1 bytes, inside its RIFF header: cut short"_s.arg(size)};
        }
        const QByteArrayView head = m_probe.at(0, 12);
        if (head.first(4) != "RIFF" || head.sliced(8, 4) != "AVI ") {
            throw Broken{u"it does not begin with an AVI's RIFF header"_s};
        }
        qint64 end = 8 + qint64(le32(head, 4));
        if (end > size) {
            throw Broken{u"it ends at byte %1, but its RIFF header says %2: cut short"_s.arg(size).arg(end)};
        }
        riffBody(12, end, true);
        checkIndex();
        // Past 1 GiB a recording goes on in further RIFF parts, each an AVIX with a movi list. Other
        // bytes after the last part are none of the recording's (padding to a block's end, what an
        // editor appended): a cut transfer or lost blocks never add bytes after it.
        for (qint64 at = end + (end & 1); at < size; at = end + (end & 1)) {
            const QByteArrayView part = m_probe.at(at, std::min<qint64>(12, size - at));
            if (!isFurtherPart(part)) {
                return;
            }
            if (part.size() < 12) {
                throw Broken{u"it ends at byte %1, inside the header of a further RIFF part at byte %2: cut "
                             u"short"_s.arg(size)
                                 .arg(at)};
            }
            end = at + 8 + qint64(le32(part, 4));
            if (end > size) {
                throw Broken{
                    u"it ends at byte %1, but its AVIX part at byte %2 says %3: cut short"_s.arg(size)
                        .arg(at)
                        .arg(end)};
            }
            riffBody(at + 12, end, false);
        }
    }

private:
    // Whether head, up to 12 bytes, begins an AVIX part, or would if the file went on.
    static bool isFurtherPart(QByteArrayView head)
    {
        const QByteArrayView riff("RIFF");
        return riff.startsWith(head.first(std::min<qsizetype>(4, head.size()))) &&
               (head.size() < 12 || head.sliced(8, 4) == "AVIX");
    }

    // Calls visit(id, at, size) for each chunk of the list body [from, end); at is the chunk's
    // header. Every chunk must lie in the list and have a name.
    template <typename Visit> void walk(qint64 from, qint64 end, const QString& list, Visit visit)
    {
        qint64 at = from;
        while (at < end) {
            if (end - at < 8) {
                throw Broken{u"%1 ends in %2 stray bytes at byte %3"_s.arg(list).arg(end - at).arg(at)};
            }
            const QByteArrayView head = m_probe.at(at, 8);
            const QByteArray id = head.first(4).toByteArray();
            const qint64 size = le32(head, 4);
            if (!isPrintable(id)) {
                throw Broken{
                    u"in %1, %2 stand at byte %3, where a chunk should begin"_s.arg(list, shown(id)).arg(at)};
            }
            if (at + 8 + size > end) {
                throw Broken{
                    u"the chunk %1 at byte %2 claims %3 bytes, past the end of %4 at byte %5"_s.arg(shown(id))
                        .arg(at)
                        .arg(size)
                        .arg(list)
                        .arg(end)};
            }
            visit(id, at, size);
            at += 8 + size + (size & 1);
        }
    }

    QByteArray listKind(qint64 at, qint64 size)
    {
        if (size < 4) {
            throw Broken{u"the LIST at byte %1 is too short to name its kind"_s.arg(at)};
        }
        return m_probe.at(at + 8, 4).toByteArray();
    }

    void riffBody(qint64 from, qint64 end, bool first)
    {
        bool header = false;
        bool movi = false;
        walk(from, end, first ? u"its RIFF list"_s : u"its AVIX part"_s,
             [&](const QByteArray& id, qint64 at, qint64 size) {
                 if (id == "LIST") {
                     const QByteArray kind = listKind(at, size);
                     if (kind == "hdrl" && first && !header) {
                         header = true;
                         readHeader(at + 12, at + 8 + size);
                     } else if (kind == "movi" && !movi) {
                         // Its chunks are judged by the streams the header names.
                         if (first && !header) {
                             throw Broken{u"it has no header list (LIST hdrl) before its movi list"_s};
                         }
                         movi = true;
                         if (first) {
                             m_moviAt = at + 8;
                             m_moviEnd = at + 8 + size;
                         }
                         walkMovi(at + 12, at + 8 + size, false);
                     }
                 } else if (id == "idx1" && first && m_indexAt < 0) {
                     m_indexAt = at + 8;
                     m_indexSize = size;
                 }
             });
        if (first && !header) {
            throw Broken{u"it has no header list (LIST hdrl)"_s};
        }
        if (!movi) {
            throw Broken{first ? u"it has no movi list"_s
                               : u"its AVIX part at byte %1 has no movi list"_s.arg(from - 12)};
        }
    }

    void readHeader(qint64 from, qint64 end)
    {
        walk(from, end, u"its header list"_s, [&](const QByteArray& id, qint64 at, qint64 size) {
            if (id == "avih" && size >= 16) {
                m_hasIndex = (le32(m_probe.at(at + 8 + 12, 4), 0) & HasIndexFlag) != 0;
            } else if (id == "LIST" && listKind(at, size) == "strl") {
                if (m_streams.size() == MaxStreams) {
                    throw Broken{u"its header names more than %1 streams"_s.arg(MaxStreams)};
                }
                m_streams.emplace_back();
                readStream(at + 12, at + 8 + size);
            }
        });
    }

    void readStream(qint64 from, qint64 end)
    {
        Stream& stream = m_streams.back();
        bool video = false;
        walk(from, end, u"a stream's header list"_s, [&](const QByteArray& id, qint64 at, qint64 size) {
            if (id == "strh" && size >= 8) {
                const QByteArrayView strh = m_probe.at(at + 8, 8);
                video = strh.first(4) == "vids";
                stream.mjpeg = video && strh.sliced(4).compare("MJPG", Qt::CaseInsensitive) == 0;
            } else if (id == "strf" && video && size >= 20) {
                stream.mjpeg =
                    stream.mjpeg || m_probe.at(at + 8 + 16, 4).compare("MJPG", Qt::CaseInsensitive) == 0;
            } else if (id == "indx") {
                m_superIndex = true;
            }
        });
    }

    // A chunk a movi list may hold: a stream's data (00dc, 01wb ...), an OpenDML index (ix00) or
    // padding (JUNK).
    bool isStreamChunk(QByteArrayView id) const
    {
        if (id == "JUNK") {
            return true;
        }
        const bool index = id.startsWith("ix");
        const qsizetype digits = index ? 2 : 0;
        if (!isDigit(id[digits]) || !isDigit(id[digits + 1])) {
            return false;
        }
        const std::size_t stream = std::size_t((id[digits] - '0') * 10 + (id[digits + 1] - '0'));
        if (stream >= m_streams.size()) {
            return false;
        }
        if (index) {
            return true;
        }
        const QByteArrayView kind = id.sliced(2);
        return kind == "dc" || kind == "db" || kind == "wb" || kind == "pc" || kind == "tx";
    }

    void walkMovi(qint64 from, qint64 end, bool inRecord)
    {
        walk(from, end, u"its movi list"_s, [&](const QByteArray& id, qint64 at, qint64 size) {
            if (id == "LIST") {
                const QByteArray kind = listKind(at, size);
                if (kind != "rec " || inRecord) {
                    throw Broken{u"its movi list holds a LIST %1 at byte %2, which belongs to no stream"_s
                                     .arg(shown(kind))
                                     .arg(at)};
                }
                walkMovi(at + 12, at + 8 + size, true);
                return;
            }
            if (!isStreamChunk(id)) {
                throw Broken{u"in its movi list, %1 at byte %2 is no stream's chunk (such as 00dc, 01wb, "
                             u"ix00 or JUNK)"_s.arg(shown(id))
                                 .arg(at)};
            }
            const bool frame = isDigit(id[0]) && id[2] == 'd';
            if (frame && size >= 2 && m_streams[std::size_t((id[0] - '0') * 10 + (id[1] - '0'))].mjpeg &&
                m_probe.at(at + 8, 2) != "\xff\xd8") {
                throw Broken{
                    u"the frame %1 at byte %2 does not begin as a JPEG picture"_s.arg(shown(id)).arg(at)};
            }
        });
    }

    // Whether a chunk named id of size bytes has its header at byte at of the first movi list.
    bool chunkAt(qint64 at, QByteArrayView id, qint64 size)
    {
        if (at < m_moviAt + 4 || at + 8 > m_moviEnd) {
            return false;
        }
        const QByteArrayView head = m_probe.at(at, 8);
        // A record list's entry names its kind, "rec ", where the chunk says LIST.
        if (id == "rec ") {
            return head.first(4) == "LIST";
        }
        return head.first(4) == id && le32(head, 4) == size;
    }

    // Each idx1 entry must name a chunk of the movi list with that chunk's name and size. Its
    // offsets count from the movi list's name, or in some files from the file's start.
    void checkIndex()
    {
        if (m_indexAt < 0) {
            if (m_hasIndex && !m_superIndex) {
                throw Broken{u"its header says it has an index, but it has no idx1"_s};
            }
            return;
        }
        if (m_indexSize % 16 != 0) {
            throw Broken{u"its idx1 index of %1 bytes is no whole number of entries"_s.arg(m_indexSize)};
        }
        qint64 base = m_moviAt;
        const qint64 entries = m_indexSize / 16;
        for (qint64 i = 0; i < entries; ++i) {
            const QByteArrayView entry = m_index.at(m_indexAt + 16 * i, 16);
            const QByteArray id = entry.first(4).toByteArray();
            const qint64 offset = le32(entry, 8);
            const qint64 size = le32(entry, 12);
            if (i == 0 && (id == "rec " || isStreamChunk(id)) && !chunkAt(base + offset, id, size) &&
                chunkAt(offset, id, size)) {
                base = 0;
            }
            if ((id != "rec " && !isStreamChunk(id)) || !chunkAt(base + offset, id, size)) {
                throw Broken{u"entry %1 of its idx1 index points at byte %2, where no chunk %3 of %4 bytes "
                             u"begins"_s.arg(i + 1)
                                 .arg(base + offset)
                                 .arg(shown(id))
                                 .arg(size)};
            }
        }
    }

    Reader m_probe;
    Reader m_index;
    std::vector<Stream> m_streams;
    bool m_hasIndex = false;
    bool m_superIndex = false; // an OpenDML index in a stream header stands in for idx1
    qint64 m_moviAt = -1;      // the first movi list's name, which idx1 offsets count from
    qint64 m_moviEnd = -1;
    qint64 m_indexAt = -1;
    qint64 m_indexSize = 0;
};

// ---- JPG

// The offset of the first marker after image data that begins at byte at: there FF 00 is a data
// byte and FF D0 to FF D7 a restart; a marker may be preceded by fill bytes (FF). The file's size
// when no marker follows. Each block is read once, however many FF bytes it holds.
qint64 afterImageData(Reader& r, qint64 at)
{
    const qint64 size = r.size();
    while (at < size) {
        const QByteArrayView block = r.at(at, std::min(IndexBlock, size - at));
        const char* data = block.data();
        const qint64 n = block.size();
        qint64 i = 0;
        for (;;) {
            const void* found = i < n ? std::memchr(data + i, 0xff, size_t(n - i)) : nullptr;
            if (found == nullptr) {
                at += n;
                break;
            }
            const qint64 ff = static_cast<const char*>(found) - data;
            if (ff + 1 == n) {
                if (at + n == size) {
                    return at + ff;
                }
                at += ff; // the next block begins with it, and holds the byte after it
                break;
            }
            const quint8 next = quint8(data[ff + 1]);
            if (next != 0x00 && (next < 0xd0 || next > 0xd7)) {
                return at + ff;
            }
            i = ff + 2;
        }
    }
    return size;
}

// The markers from the start (each segment's length must stay in the file), each scan's image data,
// up to the end marker. What follows the end marker is no part of the picture: cameras and editors
// append metadata there, some a second picture.
void checkJpeg(Reader& r)
{
    const qint64 size = r.size();
    if (size < 4 || r.at(0, 3) != "\xff\xd8\xff") {
        throw Broken{u"it does not begin with a JPEG start marker (FF D8)"_s};
    }
    qint64 at = 2;
    bool scanned = false; // the image data of a scan was read
    for (;;) {
        if (at + 2 > size) {
            throw Broken{scanned ? u"it ends at byte %1 without a JPEG end marker (FF D9): cut short, or "
                                   u"damaged at its end"_s.arg(size)
                                 : u"it ends at byte %1, before its image data: cut short"_s.arg(size)};
        }
        const QByteArrayView marker = r.at(at, 2);
        if (quint8(marker[0]) != 0xff) {
            throw Broken{u"at byte %1, %2 stand where a JPEG marker should be"_s.arg(at).arg(
                QString::fromLatin1(marker.toByteArray().toHex(' ')))};
        }
        const quint8 kind = quint8(marker[1]);
        if (kind == 0xff) { // fill
            ++at;
            continue;
        }
        if (kind == 0xd9 && scanned) {
            return;
        }
        if (kind == 0xd8 || kind == 0xd9) {
            throw Broken{scanned
                             ? u"it has a start marker at byte %1, inside its picture"_s.arg(at)
                             : u"it has a start or end marker at byte %1, before its image data"_s.arg(at)};
        }
        if (kind == 0x01 || (kind >= 0xd0 && kind <= 0xd7)) { // markers without a length
            at += 2;
            continue;
        }
        if (at + 4 > size) {
            throw Broken{u"it ends at byte %1, inside a JPEG marker's segment: cut short"_s.arg(size)};
        }
        const QByteArrayView length = r.at(at + 2, 2);
        const qint64 segment = qint64(quint8(length[0])) << 8 | quint8(length[1]);
        if (segment < 2 || at + 2 + segment > size) {
            throw Broken{
                u"its segment at byte %1 claims %2 bytes, past its end: cut short or damaged"_s.arg(at).arg(
                    segment)};
        }
        at += 2 + segment;
        if (kind == 0xda) { // start of scan: its image data follows
            at = afterImageData(r, at);
            scanned = true;
        }
    }
}

enum class Kind { Avi, Jpeg, Other };

Kind kindOfName(QStringView name)
{
    if (name.endsWith(u".avi", Qt::CaseInsensitive)) {
        return Kind::Avi;
    }
    if (name.endsWith(u".jpg", Qt::CaseInsensitive) || name.endsWith(u".jpeg", Qt::CaseInsensitive)) {
        return Kind::Jpeg;
    }
    return Kind::Other;
}

// What stands under a recording's name when it is no regular file.
QString notAFile(mode_t mode)
{
    if (S_ISLNK(mode)) {
        return u"it is a link, not a file"_s;
    }
    if (S_ISDIR(mode)) {
        return u"it is a folder, not a file"_s;
    }
    if (S_ISFIFO(mode)) {
        return u"it is a FIFO, not a file"_s;
    }
    return u"it is not a regular file"_s;
}

RecordingCheck verdict(Verdict v, const QString& reason = {})
{
    return RecordingCheck{v, reason};
}

} // namespace

bool isCheckedRecording(QStringView name)
{
    return kindOfName(name) != Kind::Other;
}

RecordingCheck checkRecording(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    // Looked at before it is opened: opening a FIFO could wait, opening a device could act.
    if (::lstat(native.constData(), &st) != 0) {
        return verdict(Verdict::Unreadable, u"cannot read it: %1"_s.arg(systemError(errno)));
    }
    if (!S_ISREG(st.st_mode)) {
        return verdict(Verdict::NotWhole, notAFile(st.st_mode));
    }
    const OpenFile file(
        ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0) {
        return errno == ELOOP ? verdict(Verdict::NotWhole, notAFile(S_IFLNK))
                              : verdict(Verdict::Unreadable, u"cannot read it: %1"_s.arg(systemError(errno)));
    }
    // Something else may have taken the name since it was looked at.
    if (::fstat(file.fd(), &st) != 0) {
        return verdict(Verdict::Unreadable, u"cannot read it: %1"_s.arg(systemError(errno)));
    }
    if (!S_ISREG(st.st_mode)) {
        return verdict(Verdict::NotWhole, notAFile(st.st_mode));
    }
    if (st.st_size == 0) {
        return verdict(Verdict::NotWhole, u"it is empty"_s);
    }
    try {
        Kind kind = kindOfName(path);
        if (kind == Kind::Other) {
            Reader first(file.fd(), st.st_size, 4);
            const QByteArrayView magic = first.at(0, std::min<qint64>(4, st.st_size));
            kind = magic.startsWith("RIFF")       ? Kind::Avi
                   : magic.startsWith("\xff\xd8") ? Kind::Jpeg
                                                  : Kind::Other;
        }
        if (kind == Kind::Avi) {
            Avi(file.fd(), st.st_size).check();
        } else if (kind == Kind::Jpeg) {
            Reader reader(file.fd(), st.st_size, ProbeBlock);
            checkJpeg(reader);
        } else {
            return verdict(Verdict::NotWhole, u"it is neither an AVI nor a JPG"_s);
        }
    } catch (const Broken& broken) {
        return verdict(Verdict::NotWhole, broken.reason);
    } catch (const ReadError& error) {
        return verdict(Verdict::Unreadable, error.reason);
    }
    return verdict(Verdict::Whole);
}

} // namespace camsd
