#include "catalogue/listing.h"

#include "camera/address.h"
#include "common/cardnames.h"
#include "common/daykey.h"
#include "common/filenames.h"
#include "common/textrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace camsd {

QStringList indexLinks(const QStringList& lines)
{
    constexpr qsizetype InFront = 20;
    constexpr qsizetype LinkLength = 23;
    QStringList links;
    for (const QString& line : lines) {
        const qsizetype d = text::pos(u".db", line);
        if (d > 0) {
            links.append(text::copy(line, d - InFront, LinkLength));
        }
    }
    return links;
}

QString folderPath(const QStringList& lines)
{
    constexpr qsizetype PathLength = 23;
    for (const QString& line : lines) {
        const qsizetype p = text::pos(u"of /sd/", line);
        if (p > 0) {
            return text::copy(line, p + 3, PathLength);
        }
    }
    return {};
}

QStringList snapshotRows(const QString& documentText)
{
    const QStringView delimiter = u"href=\"";
    const QStringView document = documentText;
    QStringList rows;
    // The pieces splitOff would cut, walked in place: a large page is not copied once per link.
    // The text in front of the first delimiter is no address, so the walk starts behind it.
    qsizetype from = document.indexOf(delimiter);
    while (from >= 0) {
        from += delimiter.size();
        const qsizetype next = document.indexOf(delimiter, from);
        const QStringView piece = document.mid(from, next < 0 ? -1 : next - from);
        from = next;
        const qsizetype quote = text::pos(u"\"", piece);
        // An address whose quote never closes is cut-off markup, not a link.
        if (quote == 0) {
            continue;
        }
        const QStringView address = piece.first(quote - 1);
        if (!text::contains(address, u"jpg")) {
            continue;
        }
        const qsizetype sd = text::pos(CardRoot, address);
        rows.append(text::copy(address, qMax(sd, qsizetype(1)), address.size()));
    }
    return rows;
}

QStringList FolderListing::subfolders() const
{
    return marksFolders ? folders : folders + files;
}

namespace {

// Takes a name that a listing shows right below its folder. "." and ".." and a name holding a "/"
// are no names of this folder; one that holds a control character is refused, with its reason.
void addName(FolderListing& listing, const QString& name, bool folder)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/')) {
        return;
    }
    if (const QString why = unprintableRefusal(name, u"its name"); !why.isEmpty()) {
        listing.refused.append({name, why});
        return;
    }
    (folder ? listing.folders : listing.files).append(name);
}

void readHtmlLinks(FolderListing& listing, const QString& page, const QString& listingUrl,
                   const QString& address)
{
    static const QRegularExpression link(uR"re(\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'<>`=]+)))re"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression indexTitle(u"index of"_s, QRegularExpression::CaseInsensitiveOption);
    const QUrl base(listingUrl);
    QString root = base.path(QUrl::FullyEncoded);
    if (!root.endsWith(u'/')) {
        root += u'/';
    }
    listing.saysIndex = page.contains(indexTitle);
    for (auto it = link.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString href = m.captured(1) + m.captured(2) + m.captured(3);
        const QUrl target = base.resolved(QUrl(href.trimmed()));
        const QString path = target.path(QUrl::FullyEncoded);
        // Sort links ("?C=M") and the parent folder say nothing of the folder's contents.
        if (!target.query().isEmpty() || !path.startsWith(root) || path.size() == root.size() ||
            !keepsCameraHost(address, target.toString(QUrl::FullyEncoded))) {
            continue;
        }
        listing.linksBelow = true;
        const bool folder = path.endsWith(u'/');
        listing.marksFolders = listing.marksFolders || folder;
        const QString encoded = path.mid(root.size(), path.size() - root.size() - (folder ? 1 : 0));
        if (encoded.contains(u'/')) {
            continue; // deeper down
        }
        // "%2F" in a name would make another path of it once the name is put in an address again.
        addName(listing, QUrl::fromPercentEncoding(encoded.toUtf8()), folder);
    }
}

// XML forbids most control characters even as character references, and a listing that writes
// a name holding one would be unreadable as a whole; a lone CR it reads as a line end. Each goes
// through the parser as a character of the private use area and comes back in the name, to be
// refused there.
constexpr char16_t ControlStandIn = 0xe000;

QString withControlsStoodIn(QString page)
{
    for (qsizetype i = 0; i < page.size(); ++i) {
        const QChar c = page[i];
        const bool lineEnd = c == u'\n' || (c == u'\r' && i + 1 < page.size() && page[i + 1] == u'\n');
        if (c.unicode() < 0x20 && c != u'\t' && !lineEnd) {
            page[i] = QChar(char16_t(ControlStandIn + c.unicode()));
        }
    }
    return page;
}

QString withControlsBack(QString name)
{
    for (QChar& c : name) {
        if (c.unicode() >= ControlStandIn && c.unicode() < ControlStandIn + 0x20) {
            c = QChar(char16_t(c.unicode() - ControlStandIn));
        }
    }
    return name;
}

// <list><directory mtime="...">NAME</directory><file mtime="..." size="N">NAME</file></list>
void readXmlList(FolderListing& listing, const QString& page)
{
    QXmlStreamReader xml(withControlsStoodIn(page));
    if (!xml.readNextStartElement() || xml.name() != u"list") {
        listing.unreadable = xml.hasError() ? xml.errorString() : u"its root element is not <list>"_s;
        return;
    }
    while (xml.readNextStartElement()) {
        const bool folder = xml.name() == u"directory";
        const bool file = xml.name() == u"file";
        const QString name = withControlsBack(xml.readElementText(QXmlStreamReader::SkipChildElements));
        if (folder || file) {
            listing.linksBelow = true;
            addName(listing, name, folder);
        }
    }
    if (xml.hasError()) {
        listing.unreadable = u"line %1: %2"_s.arg(xml.lineNumber()).arg(xml.errorString());
        return;
    }
    listing.saysIndex = true;
    listing.marksFolders = true;
}

// [{"name":"NAME", "type":"directory", ...}, {"name":"NAME", "type":"file", "size":N, ...}]
void readJsonList(FolderListing& listing, const QString& page)
{
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(page.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        listing.unreadable = u"at byte %1: %2"_s.arg(error.offset).arg(error.errorString());
        return;
    }
    if (!json.isArray()) {
        listing.unreadable = u"it is no list of names"_s;
        return;
    }
    for (const QJsonValue& value : json.array()) {
        const QString type = value[u"type"].toString();
        if (type == u"directory" || type == u"file") {
            listing.linksBelow = true;
            addName(listing, value[u"name"].toString(), type == u"directory");
        }
    }
    listing.saysIndex = true;
    listing.marksFolders = true;
}

} // namespace

FolderListing readFolderListing(const QString& page, const QString& listingUrl, const QString& address)
{
    FolderListing listing;
    const QStringView start = QStringView(page).trimmed();
    if (start.startsWith(u"<?xml") || start.startsWith(u"<list")) {
        readXmlList(listing, page);
    } else if (start.startsWith(u'[')) {
        readJsonList(listing, page);
    } else {
        readHtmlLinks(listing, page, listingUrl, address);
    }
    return listing;
}

namespace {

QStringList sortedOnce(QStringList names)
{
    names.sort();
    names.removeDuplicates();
    return names;
}

} // namespace

bool isPictureFolderName(const QString& name)
{
    return name.startsWith(u"images", Qt::CaseInsensitive);
}

bool isPictureName(const QString& name)
{
    return name.endsWith(u".jpg", Qt::CaseInsensitive);
}

QStringList pictureFolders(const FolderListing& day)
{
    QStringList names = day.subfolders();
    names.removeIf([](const QString& name) { return !isPictureFolderName(name); });
    return sortedOnce(names);
}

QStringList pictureFiles(const FolderListing& folder)
{
    QStringList names = folder.files;
    names.removeIf([](const QString& name) { return !isPictureName(name); });
    return sortedOnce(names);
}

CardListing readCardListing(const QString& page, const QString& listingUrl, const QString& address)
{
    const FolderListing folder = readFolderListing(page, listingUrl, address);
    CardListing listing;
    listing.linksBelow = folder.linksBelow;
    listing.saysIndex = folder.saysIndex;
    listing.unreadable = folder.unreadable;
    // Only real dates: a folder "00000000" or "99999999" is no day of recordings.
    for (const QString& name : folder.subfolders()) {
        if (isDayKey(name)) {
            listing.days.append(name);
        }
    }
    listing.days = sortedOnce(listing.days);
    return listing;
}

ListingPlan planListing(const QStringList& lines, bool snapshotMode)
{
    ListingPlan plan;
    plan.indexLinks = indexLinks(lines);
    if (snapshotMode) {
        plan.action = ListingAction::ListSnapshots;
    } else if (!plan.indexLinks.isEmpty()) {
        plan.action = ListingAction::ListDayIndex;
    } else {
        plan.folder = folderPath(lines);
        plan.action = plan.folder.isEmpty() ? ListingAction::EmptyList : ListingAction::NarrowToFolder;
    }
    return plan;
}

} // namespace camsd
