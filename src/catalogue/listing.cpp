#include "catalogue/listing.h"

#include "common/cardnames.h"
#include "common/textrules.h"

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
