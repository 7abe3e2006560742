/*
 * Tells how much room a download folder's file system has left, reads sizes a user writes such as
 * "512M" into bytes, and writes byte counts back as short IEC text. diskFullReason builds its
 * message on byteSizeText; freeSpaceOf and parseByteSize stand apart from both.
 */
#include "transfer/freespace.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <limits>

#include <sys/statvfs.h>

using namespace Qt::StringLiterals;

namespace camsd {

qint64 freeSpaceOf(const QString& dir)
{
    // The engine makes a missing folder when it writes: its nearest existing parent tells the room.
    QString path = QDir::cleanPath(QDir(dir).absolutePath());
    // Climbs parent by parent until an existing folder is found, stopping at "/"; for /a/b/c where
    // only /a exists, statvfs is asked about /a.
    while (!QFileInfo(path).isDir() && path != u"/") {
        path = QFileInfo(path).absolutePath();
    }
    struct statvfs fs = {};
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0) {
        return -1;
    }
    // f_bavail counts the blocks left to unprivileged writers, and f_frsize is the size of each
    // one.
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

std::optional<qint64> parseByteSize(const QString& text)
{
    QString digits = text.trimmed();
    int shift = 0;
    if (!digits.isEmpty()) {
        switch (digits.back().toUpper().unicode()) {
        case u'K':
            shift = 10;
            break;
        case u'M':
            shift = 20;
            break;
        case u'G':
            shift = 30;
            break;
        default:
            break;
        }
    }
    if (shift > 0) {
        digits = digits.chopped(1).trimmed();
    }
    // Digits only: toLongLong alone would take "+1", " 1" or "0x10".
    if (digits.isEmpty() ||
        !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // Guards the shift below against overflow: with G (shift 30), n may be at most max >> 30.
    if (!ok || n > (std::numeric_limits<qint64>::max() >> shift)) {
        return std::nullopt;
    }
    return n << shift;
}

QString byteSizeText(qint64 bytes)
{
    if (bytes < 1024) {
        return u"%1 bytes"_s.arg(bytes);
    }
    // Three figures at most: one decimal below 10 of a unit, whole units above.
    const QLocale c = QLocale::c();
    qint64 unit = 1024;
    // Picks the largest unit the count reaches, up to TiB; 5,000,000 bytes stops at MiB and, being
    // under 10 MiB, gets one decimal: "4.8 MiB".
    while (bytes >= unit * 1024 && unit < (qint64(1) << 40)) {
        unit *= 1024;
    }
    const int precision = bytes < 10 * unit ? 1 : 0;
    QString text = c.formattedDataSize(bytes, precision, QLocale::DataSizeIecFormat);
    // With one decimal, an exact 2 GiB reads "2.0 GiB"; this turns it into "2 GiB".
    return text.replace(u".0 "_s, u" "_s);
}

QString diskFullReason(qint64 freeBytes)
{
    // A negative count, such as -1 from freeSpaceOf, shows as 0 bytes.
    return u"the disk is nearly full (%1 free)"_s.arg(byteSizeText(std::max<qint64>(freeBytes, 0)));
}

} // namespace camsd
