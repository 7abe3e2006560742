#include "camera/pagelines.h"
#include "catalogue/listing.h"
#include "support/printers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

QString fixture(const char* name)
{
    QFile file(QStringLiteral(CAMSD_TEST_DATA "/catalogue/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name;
        return {};
    }
    return QString::fromLatin1(file.readAll());
}

} // namespace

TEST(IndexLinks, ADayPageLinksItsDayIndex)
{
    const QString page = fixture("day_page.html");
    ASSERT_TRUE(page.contains(u"\r\n"_s));
    EXPECT_EQ(indexLinks(pageLines(page)), QStringList{u"/sd/20261211/recdata.db"_s});
}

TEST(IndexLinks, OneLinkPerLineHoldingDbCutFromItsFirstOccurrence)
{
    const std::pair<QStringList, QStringList> cases[] = {
        {{u"<a href=\"/sd/20261211/recdata.db\">x</a>"_s, u"no link"_s,
          u"<a href=\"/sd/20261212/recdata.db\">"_s},
         {u"/sd/20261211/recdata.db"_s, u"/sd/20261212/recdata.db"_s}},
        // The second ".db" of a line is not looked at.
        {{u"href=\"/sd/20261211/recdata.db\">recdata.db</a>"_s}, {u"/sd/20261211/recdata.db"_s}},
        // ".db" before position 21: the line's first 23 characters.
        {{u"abcd.db and then some more text"_s}, {u"abcd.db and then some m"_s}},
        {{u"x.db"_s}, {u"x.db"_s}},
        {{u"/sd/20261211/RECDATA.DB"_s, u""_s}, {}},
        {{}, {}},
    };
    for (const auto& [lines, links] : cases) {
        EXPECT_EQ(indexLinks(lines), links) << lines.join(u'|').toStdString();
    }
}

TEST(FolderPath, TakesTwentyThreeCharactersFromTheSdOfTheFirstLineHoldingOfSd)
{
    const std::pair<QStringList, QString> cases[] = {
        {{u"Index of /sd/20261211/record000/"_s}, u"/sd/20261211/record000/"_s},
        {{u"Index of /sd/20261211/record000/ and more"_s}, u"/sd/20261211/record000/"_s},
        {{u"Index of /sd/"_s}, u"/sd/"_s},
        // Only the first line holding it counts, and only its first occurrence.
        {{u"none"_s, u"Index of /sd/20261211/ of /sd/x"_s, u"Index of /sd/20261212/"_s},
         u"/sd/20261211/ of /sd/x"_s},
        {{u"Index Of /sd/20261211/"_s, u"of/sd/"_s}, u""_s},
    };
    for (const auto& [lines, path] : cases) {
        EXPECT_EQ(folderPath(lines), path) << lines.join(u'|').toStdString();
    }
    EXPECT_EQ(folderPath(pageLines(fixture("day_page.html"))), u"/sd/20261211/"_s);
}

TEST(SnapshotRows, AreTheCleanAddressesOfThePagesJpgLinksInPageOrder)
{
    const QStringList rows = snapshotRows(fixture("images000_page.html"));
    const QStringList expected = {
        u"/sd/20261211/images000/S261211_080001.jpg"_s,
        u"/sd/20261211/images000/S261211_080002_front_door_motion_alarm.jpg"_s,
        u"S261211_080005.jpg"_s,
        u"/sd/20261211/images000/S261211_080006.jpg"_s,
    };
    EXPECT_EQ(rows, expected);
}

TEST(SnapshotRows, TakeOnlyLinkAddressesWithLowerCaseJpg)
{
    const std::pair<QString, QStringList> cases[] = {
        {u""_s, {}},
        {u"<p>photo.jpg</p>"_s, {}},
        {u"<a href=\"/sd/a.JPG\">a.jpg</a>"_s, {}},
        {u"<a href=\"http://cam/sd/20261211/images000/a.jpg\">"_s, {u"/sd/20261211/images000/a.jpg"_s}},
        // The first "/sd/" of the address, wherever it stands.
        {u"<a href=\"x/sd/y/sd/a.jpg\">"_s, {u"/sd/y/sd/a.jpg"_s}},
        // Line breaks between the links do not matter; a quote that never closes gives no row.
        {u"<a\r\nhref=\"/sd/a.jpg\"\r\n>a</a><a href=\"/sd/b.jpg"_s, {u"/sd/a.jpg"_s}},
        {u"href=\"href=\"/sd/a.jpg\"href=\""_s, {u"/sd/a.jpg"_s}},
    };
    for (const auto& [page, rows] : cases) {
        EXPECT_EQ(snapshotRows(page), rows) << page.toStdString();
    }
}

TEST(PlanListing, ThePageAndTheModeDecideWhatTheListBecomes)
{
    const QStringList dayPage{u"Index of /sd/20261211/"_s, u"<a href=\"/sd/20261211/recdata.db\">x</a>"_s};
    const QStringList folderPage{u"Index of /sd/20261211/record000/"_s, u"<a href=\"P1.avi\">P1.avi</a>"_s};
    const QStringList livePage{u"<html><body>live</body></html>"_s};
    struct Case
    {
        const char* name;
        QStringList lines;
        bool snapshotMode;
        ListingAction action;
        QStringList links;
        QString folder;
    };
    const QStringList dayLink{u"/sd/20261211/recdata.db"_s};
    const Case cases[] = {
        {"a day page lists its index", dayPage, false, ListingAction::ListDayIndex, dayLink, {}},
        {"snapshot mode fetches the index yet lists pictures",
         dayPage,
         true,
         ListingAction::ListSnapshots,
         dayLink,
         {}},
        {"a folder page narrows the list",
         folderPage,
         false,
         ListingAction::NarrowToFolder,
         {},
         u"/sd/20261211/record000/"_s},
        {"the live page empties the list", livePage, false, ListingAction::EmptyList, {}, {}},
        {"no lines at all", {}, false, ListingAction::EmptyList, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListingPlan plan = planListing(c.lines, c.snapshotMode);
        EXPECT_EQ(plan.action, c.action);
        EXPECT_EQ(plan.indexLinks, c.links);
        EXPECT_EQ(plan.folder, c.folder);
    }
}
