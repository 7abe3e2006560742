#pragma once
// The properties the fuzz targets hold the core to, shared with the regression test that replays
// every input the fuzzers once caught. Each check runs one input and returns what went wrong
// (empty when everything held); a crash or a sanitizer report is a finding as well.
#include "camera/address.h"
#include "camera/pagelines.h"
#include "catalogue/dayindex.h"
#include "catalogue/listing.h"
#include "catalogue/selection.h"
#include "settings/settings.h"
#include "transfer/batch.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <optional>

namespace camsd::fuzz {

using namespace Qt::StringLiterals;

class Problems
{
public:
    void expect(bool holds, const QString& what)
    {
        if (!holds) {
            m_list.append(what);
        }
    }
    QStringList list() const { return m_list; }

private:
    QStringList m_list;
};

inline bool writeFile(const QString& path, QByteArrayView bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.toByteArray()) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool allPrintableAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 127; });
}

// The input as 144-byte blocks (the last one short), each through dayIndexEntry, and as a file
// through readDayIndex, which must give the non-empty entries of the same blocks it does not refuse.
inline QStringList checkDayIndex(QByteArrayView input, const QString& workDir)
{
    constexpr qsizetype BlockSize = 144;
    Problems p;
    const auto checkEntry = [&p](QByteArrayView block) {
        const QString entry = dayIndexEntry(block);
        QString kept;
        for (qsizetype i = 0; i < std::min(block.size() - 1, qsizetype(71)); ++i) {
            const auto byte = static_cast<unsigned char>(block[i]);
            if (byte >= 32 && byte <= 127) {
                kept += QChar(char16_t(byte));
            }
        }
        p.expect(entry == kept.mid(18, 50),
                 u"entry \"%1\" is not characters 19..68 of \"%2\""_s.arg(entry, kept));
        p.expect(allPrintableAscii(entry), u"entry holds a byte outside 32..127"_s);
        return entry;
    };
    checkEntry(input);
    QStringList expected;
    for (qsizetype at = 0; at < input.size(); at += BlockSize) {
        const QByteArrayView block = input.sliced(at, std::min(BlockSize, input.size() - at));
        const QString entry = checkEntry(block);
        if (!entry.isEmpty() && dayIndexRefusal(block).isEmpty()) {
            expected.append(entry);
        }
    }
    const QString path = workDir + u"/recdata.db"_s;
    if (!writeFile(path, input)) {
        p.expect(false, u"cannot write %1"_s.arg(path));
        return p.list();
    }
    const std::optional<QStringList> read = readDayIndex(path);
    p.expect(read.has_value(), u"an existing index read as missing"_s);
    p.expect(read.value_or(QStringList()) == expected,
             u"the file gave %1 entries, its blocks %2"_s.arg(read.value_or(QStringList()).size())
                 .arg(expected.size()));
    return p.list();
}

// The page's lines with the listing interpretation over them, and the folder filter of the
// selection list, whose row signals must describe exactly what it removes.
inline QStringList checkListing(QByteArrayView input)
{
    constexpr qsizetype MaxLineLength = 4096;
    Problems p;
    const QString source = QString::fromUtf8(input);

    const QStringList lines = pageLines(source);
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    QStringList expectedLines = source.split(lineBreak);
    if (expectedLines.constLast().isEmpty()) {
        expectedLines.removeLast();
    }
    for (QString& line : expectedLines) {
        line.truncate(MaxLineLength);
    }
    p.expect(lines == expectedLines,
             u"pageLines gave %1 lines, the line breaks %2"_s.arg(lines.size()).arg(expectedLines.size()));

    const QStringList links = indexLinks(lines);
    qsizetype linesWithIndex = 0;
    for (const QString& line : lines) {
        if (line.contains(u".db")) {
            const QString link = links.value(linesWithIndex);
            p.expect(link.contains(u".db") && link.size() <= 23 && line.contains(link),
                     u"index link \"%1\" from line \"%2\""_s.arg(link, line));
            ++linesWithIndex;
        }
    }
    p.expect(links.size() == linesWithIndex,
             u"%1 index links from %2 lines with .db"_s.arg(links.size()).arg(linesWithIndex));

    const QString folder = folderPath(lines);
    const auto first =
        std::find_if(lines.cbegin(), lines.cend(), [](const QString& l) { return l.contains(u"of /sd/"); });
    if (first == lines.cend()) {
        p.expect(folder.isEmpty(), u"folder path \"%1\" without an \"of /sd/\" line"_s.arg(folder));
    } else {
        p.expect(folder.startsWith(u"/sd/") && folder.size() <= 23 && first->contains(folder),
                 u"folder path \"%1\" from line \"%2\""_s.arg(folder, *first));
    }

    const QStringList rows = snapshotRows(source);
    p.expect(rows.size() <= source.count(u"href=\""), u"more snapshot rows than links"_s);
    for (const QString& row : rows) {
        // Cut from its first "/sd/", a row may lose the "jpg" that stood in front of it.
        p.expect(row.startsWith(u"/sd/") || (row.contains(u"jpg") && !row.contains(u"/sd/")),
                 u"snapshot row \"%1\" neither from its /sd/ nor a whole jpg address"_s.arg(row));
        p.expect(!row.contains(u'"'), u"snapshot row \"%1\" with a quote"_s.arg(row));
        p.expect(source.contains(row), u"snapshot row \"%1\" not from the page"_s.arg(row));
    }

    // The list as a page fills it, filtered by the page's folder; a shadow copy follows the row
    // signals, as a view would.
    QStringList shadow;
    SelectionModel model;
    model.reset();
    for (const QString& row : rows + lines) {
        model.addRow(row);
    }
    for (int r = 0; r < model.rowCount(); ++r) {
        shadow.append(model.text(r));
    }
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
                     [&](const QModelIndex&, int from, int to) {
                         const bool valid = from >= 1 && from <= to && to < shadow.size();
                         p.expect(valid, u"rows %1..%2 removed of %3"_s.arg(from).arg(to).arg(shadow.size()));
                         if (valid) {
                             shadow.remove(from, to - from + 1);
                         }
                     });
    model.removeRowsNotContaining(folder);
    QStringList expectedRows{SelectAllRow};
    for (const QString& row : rows + lines) {
        if (!folder.isEmpty() && row.contains(folder)) {
            expectedRows.append(row);
        }
    }
    QStringList modelRows;
    for (int r = 0; r < model.rowCount(); ++r) {
        modelRows.append(model.text(r));
    }
    p.expect(modelRows == expectedRows,
             u"the filter kept %1 rows, not %2"_s.arg(modelRows.size()).arg(expectedRows.size()));
    p.expect(shadow == modelRows, u"the row signals do not describe the removal"_s);
    return p.list();
}

// The input as the settings file: what is read is written back and must read the same, a second
// write of it must leave the file as it is, and the file stays readable by its owner only.
inline QStringList checkSettings(QByteArrayView input, const QString& workDir)
{
    Problems p;
    const QString folder = workDir + u'/';
    const QString path = folder + u"camsd.ini"_s;
    if (!writeFile(path, input)) {
        p.expect(false, u"cannot write %1"_s.arg(path));
        return p.list();
    }
    const SettingsRead first = readSettings(path, folder);
    p.expect(!first.error.failed(), u"a readable file failed to read"_s);
    const Settings& read = first.values;
    p.expect(writeSettings(path, read), u"the settings read could not be written"_s);
    const QByteArray written = readFile(path);
    const SettingsRead second = readSettings(path, folder);
    p.expect(!second.error.failed(), u"the written file failed to read"_s);
    const Settings& again = second.values;
    const auto show = [](const Settings& s) {
        return u"[%1|%2|%3|%4|%5%6%7|%8|%9]"_s.arg(s.password, s.url, s.userName, s.directory)
            .arg(int(s.lastDay))
            .arg(int(s.autoClose))
            .arg(int(s.autoClear))
            .arg(s.clearDays)
            .arg(int(s.aviJpg));
    };
    p.expect(again == read, u"read %1, after writing it read %2"_s.arg(show(read), show(again)));
    // A line that ends in several CRs loses one to each read and write, which changes no value:
    // values are read trimmed. Anything else a second write changes is a fault (a key added twice).
    const auto withoutCr = [](QByteArray bytes) { return bytes.replace('\r', QByteArray()); };
    p.expect(writeSettings(path, again) && withoutCr(readFile(path)) == withoutCr(written),
             u"a second write changed the file"_s);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    p.expect((QFile::permissions(path) & others) == 0, u"the written file is open to others"_s);
    return p.list();
}

// The host and port libcurl would connect to for url, given as the download engine gives it:
// blanks, controls and non-ASCII bytes percent-encoded. nullopt when libcurl refuses it.
inline std::optional<QString> curlHost(const QString& url)
{
    QByteArray bytes;
    for (const char c : url.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7f) {
            bytes += '%' + QByteArray::number(b, 16).rightJustified(2, '0');
        } else {
            bytes += c;
        }
    }
    CURLU* handle = curl_url();
    std::optional<QString> hostPort;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(handle, CURLUPART_URL, bytes.constData(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        hostPort = QString::fromUtf8(host).toLower() + u':' + QString::fromUtf8(port);
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(handle);
    return hostPort;
}

inline QString hostPort(const QUrl& url)
{
    return url.host() + u':' + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

// Whether path is folder or lies below it (strictly below unless orSame), both read from the
// current folder and cleaned.
inline bool isWithin(const QString& path, const QString& folder, bool orSame)
{
    const QString base = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QString inside = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (inside == base) {
        return orSame;
    }
    return inside.startsWith(base == u"/" ? base : base + u'/');
}

// Lines of the input: the camera address text, user, password, download folder text, then the
// list entries. Composed addresses keep the typed host (the password is never part of one: the
// panes answer the login challenge); accepted download and preview items keep the camera's host
// for both URL parsers and their files inside their folder.
inline QStringList checkAddress(QByteArrayView input)
{
    Problems p;
    QStringList fields = QString::fromUtf8(input).split(u'\n');
    while (fields.size() < 4) {
        fields.append(QString());
    }
    const QString address = fields.at(0);
    const QString folderText = fields.at(3);
    const QStringList entries = fields.mid(4);

    const QString base = downloadAddress(address, {});
    p.expect(base.contains(u"http://") || base.startsWith(u"https://"),
             u"\"%1\" without a scheme"_s.arg(base));
    const QUrl typed(base, QUrl::StrictMode);
    // An address that already holds a login ("@" in front of the host) gets a second one.
    const QString authority =
        base.mid(base.indexOf(u"://") + 3).section(u'/', 0, 0).section(u'?', 0, 0).section(u'#', 0, 0);
    if (typed.isValid() && !typed.host().isEmpty() && !authority.contains(u'@')) {
        const QUrl sd(showSdAddress(address));
        p.expect(sd.isValid() && hostPort(sd) == hostPort(typed),
                 u"SD address \"%1\" for host %2"_s.arg(sd.toString(), hostPort(typed)));
        const QUrl cam(showCamAddress(address));
        p.expect(cam.isValid() && hostPort(cam) == hostPort(typed),
                 u"live address \"%1\" for host %2"_s.arg(cam.toString(), hostPort(typed)));
    }

    const std::optional<QString> cameraCurlHost = curlHost(base);
    const auto keepsHost = [&](const QString& url) {
        const std::optional<QString> target = curlHost(url);
        const bool forQt = typed.isValid() && QUrl(url).isValid() && hostPort(QUrl(url)) == hostPort(typed);
        const bool forCurl = !target || target == cameraCurlHost;
        p.expect(forQt && forCurl, u"\"%1\" leaves the camera %2 (libcurl: %3 and %4)"_s.arg(
                                       url, base, target.value_or(u"-"_s), cameraCurlHost.value_or(u"-"_s)));
    };

    const Batch batch = downloadBatch(address, folderText, entries);
    p.expect(batch.items.size() == entries.size(),
             u"%1 items for %2 entries"_s.arg(batch.items.size()).arg(entries.size()));
    QStringList usedFolders;
    for (const BatchItem& b : batch.items) {
        if (isRejected(b.item)) {
            continue;
        }
        keepsHost(b.item.url);
        const QString name = b.item.fileName;
        p.expect(isWithin(b.item.folder, batch.folder, true) &&
                     isWithin(b.item.folder + u'/' + name, b.item.folder, false),
                 u"\"%1\" into \"%2\" leaves \"%3\""_s.arg(name, b.item.folder, batch.folder));
        if (!usedFolders.contains(b.item.folder)) {
            usedFolders.append(b.item.folder);
        }
    }
    p.expect(batch.dayFolders == usedFolders, u"the day folders are not those of the items"_s);

    for (const QString& entry : entries) {
        for (const bool snapshots : {false, true}) {
            const WebCopyItem item = previewItem(address, entry, u"/work/preview"_s, snapshots);
            if (!isRejected(item)) {
                keepsHost(item.url);
                p.expect(item.folder == u"/work/preview"_s &&
                             item.fileName == (snapshots ? u"Tarvonex.jpg"_s : u"Tarvonex.avi"_s),
                         u"preview item into \"%1\" as \"%2\""_s.arg(item.folder, item.fileName));
            }
        }
    }
    return p.list();
}

} // namespace camsd::fuzz
