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

CardListing readCardListing(const QString& page, const QString& listingUrl, const QString& address)
{
    static const QRegularExpression link(uR"re(\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'<>`=]+)))re"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression indexTitle(u"index of"_s, QRegularExpression::CaseInsensitiveOption);
    const QUrl base(listingUrl);
    QString root = base.path(QUrl::FullyEncoded);
    if (!root.endsWith(u'/')) {
        root += u'/';
    }
    const QRegularExpression dayPath(u'^' + QRegularExpression::escape(root) + u"([0-9]{8})(/?)$"_s);
    CardListing listing;
    listing.saysIndex = page.contains(indexTitle);
    QStringList withoutSlash;
    bool marksFolders = false; // some link below the card folder ends in "/"
    for (auto it = link.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString href = m.captured(1) + m.captured(2) + m.captured(3);
        const QUrl target = base.resolved(QUrl(href.trimmed()));
        const QString path = target.path(QUrl::FullyEncoded);
        // Sort links ("?C=M") and the parent folder say nothing of the card's contents.
        if (!target.query().isEmpty() || !path.startsWith(root) || path.size() == root.size() ||
            !keepsCameraHost(address, target.toString())) {
            continue;
        }
        listing.linksBelow = true;
        marksFolders = marksFolders || path.endsWith(u'/');
        const auto day = dayPath.match(path);
        // Only real dates: a folder "00000000" or "99999999" is no day of recordings.
        if (day.hasMatch() && isDayKey(day.captured(1))) {
            (day.captured(2).isEmpty() ? withoutSlash : listing.days).append(day.captured(1));
        }
    }
    // A listing that writes folders with their "/" writes a name without one for a file.
    if (!marksFolders) {
        listing.days += withoutSlash;
    }
    listing.days.sort();
    listing.days.removeDuplicates();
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
