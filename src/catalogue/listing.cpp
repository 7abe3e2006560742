#include "catalogue/listing.h"

#include "camera/address.h"
#include "common/cardnames.h"
#include "common/daykey.h"
#include "common/textrules.h"

#include <QRegularExpression>
#include <QUrl>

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

FolderListing readFolderListing(const QString& page, const QString& listingUrl, const QString& address)
{
    static const QRegularExpression link(uR"re(\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'<>`=]+)))re"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression indexTitle(u"index of"_s, QRegularExpression::CaseInsensitiveOption);
    const QUrl base(listingUrl);
    QString root = base.path(QUrl::FullyEncoded);
    if (!root.endsWith(u'/')) {
        root += u'/';
    }
    FolderListing listing;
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
        const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/')) {
            continue;
        }
        (folder ? listing.folders : listing.files).append(name);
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

QStringList pictureFolders(const FolderListing& day)
{
    QStringList names = day.subfolders();
    names.removeIf([](const QString& name) { return !name.startsWith(u"images", Qt::CaseInsensitive); });
    return sortedOnce(names);
}

QStringList pictureFiles(const FolderListing& folder)
{
    QStringList names = folder.files;
    names.removeIf([](const QString& name) { return !name.endsWith(u".jpg", Qt::CaseInsensitive); });
    return sortedOnce(names);
}

CardListing readCardListing(const QString& page, const QString& listingUrl, const QString& address)
{
    const FolderListing folder = readFolderListing(page, listingUrl, address);
    CardListing listing;
    listing.linksBelow = folder.linksBelow;
    listing.saysIndex = folder.saysIndex;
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
