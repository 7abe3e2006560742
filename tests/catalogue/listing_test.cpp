/*
 * Checks the catalogue's readers of camera and web-server pages: index links and a folder path
 * taken from a page's lines, snapshot addresses taken from a page, the plan that decides what the
 * list becomes, and folder and card listings read from HTML, XML and JSON. The fixtures come from
 * the CAMSD_TEST_DATA folder, and pageLines splits a fixture into lines before indexLinks,
 * folderPath or planListing sees it. readFolderListing and readCardListing each take the page, the
 * URL it came from and the camera's address. pictureFolders, pictureFiles and subfolders then
 * filter a FolderListing. Each test runs a table of cases and names the failing case in its
 * message.
 */
#include "camera/pagelines.h"
#include "catalogue/listing.h"
#include "support/printers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

// Reads the file as Latin-1, so each byte becomes one character whatever it holds. A missing file
// adds a non-fatal failure and returns an empty string, so the test still runs and its own checks
// fail too.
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
    // The fixture must keep its CR LF line ends, so that pageLines is exercised on them and not
    // only on bare LF.
    ASSERT_TRUE(page.contains(u"\r\n"_s));
    EXPECT_EQ(indexLinks(pageLines(page)), QStringList{u"/sd/20261211/recdata.db"_s});
}

TEST(IndexLinks, OneLinkPerLineHoldingDbCutFromItsFirstOccurrence)
{
    // Each pair is a page's lines and the links expected from it, in line order. Lines with no
    // ".db" at all, and the upper-case ".DB", give no link.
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
    // Joining the lines with '|' puts the failing case's input into the message.
    for (const auto& [lines, links] : cases) {
        EXPECT_EQ(indexLinks(lines), links) << lines.join(u'|').toStdString();
    }
}

// "/sd/20261211/record000/" is exactly 23 characters (4 + 8 + 1 + 9 + 1). The path is cut there
// even when the line goes on, and it is shorter when the line ends first, as "/sd/" shows. The
// last case fails both ways: "Of" has a capital letter, and "of/sd/" has no space.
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
    // Rows keep page order and long names. An address with no "/sd/" in it, such as the third, is
    // kept as the page gives it.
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
    // Only a link address with a lower-case ".jpg" counts; text outside a link and ".JPG" give
    // nothing. A full URL is cut to the part that starts at its first "/sd/".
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
    // Snapshot mode still returns the day's index links, so the index is fetched, but the action
    // becomes ListSnapshots instead of ListDayIndex. A page with neither an index link nor "of
    // /sd/", or no lines at all, empties the list.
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
        // SCOPED_TRACE attaches the case's name to every failed EXPECT inside this loop body.
        SCOPED_TRACE(c.name);
        const ListingPlan plan = planListing(c.lines, c.snapshotMode);
        EXPECT_EQ(plan.action, c.action);
        EXPECT_EQ(plan.indexLinks, c.links);
        EXPECT_EQ(plan.folder, c.folder);
    }
}

// The day page is read against the day's URL and the folder page against images000's URL. Only
// links that resolve to a single name right below that URL count, and only on the given host and
// port. Unlike snapshotRows, pictureFiles accepts ".JPG", and "./a.jpg" merges with "a.jpg".
// Folders are images folders in any case, deduplicated and sorted, so "IMAGES000" comes before
// "images001".
TEST(FolderListing, PictureFoldersAndFilesComeFromEveryLinkFormRightBelowTheFolder)
{
    const QString address = u"127.0.0.1:8080"_s;
    const QString day = u"http://127.0.0.1:8080/sd/20250611/"_s;
    const QString pictures = u"http://127.0.0.1:8080/sd/20250611/images000/"_s;
    const QString shot = u"P250611_081500.jpg"_s;
    struct Case
    {
        const char* what;
        QString dayPage;
        QStringList folders; // pictureFolders of the day page
        QString folderPage;
        QStringList files; // pictureFiles of the folder page
    };
    const Case cases[] = {
        {"the camera's own absolute links",
         u"<a href=\"/sd/20250611/recdata.db\">\r\n<a href=\"/sd/20250611/record000/\">\r\n"
         "<a href=\"/sd/20250611/images000/\">"_s,
         {u"images000"_s},
         u"<a href=\"/sd/20250611/images000/P250611_081500.jpg\">"_s,
         {shot}},
        {"relative links",
         u"<a href=\"record000/\"><a href=\"images000/\">"_s,
         {u"images000"_s},
         u"<a href=\"P250611_081500.jpg\">"_s,
         {shot}},
        {"single quotes",
         u"<a href='images000/'>"_s,
         {u"images000"_s},
         u"<a href='P250611_081500.jpg'>"_s,
         {shot}},
        {"no quotes",
         u"<A HREF=images000/>images000</A>"_s,
         {u"images000"_s},
         u"<a href=/sd/20250611/images000/P250611_081500.jpg>"_s,
         {shot}},
        {"no trailing slash on folders: the name tells",
         u"<a href=\"recdata.db\"><a href=\"record000\"><a href=\"images000\">"_s,
         {u"images000"_s},
         u"<a href=\"P250611_081500.jpg\">"_s,
         {shot}},
        {"a page that marks folders with a slash names a file without one",
         u"<a href=\"record000/\"><a href=\"images.txt\">"_s,
         {},
         u"<a href=\"old.jpg/\"><a href=\"P250611_081500.jpg\">"_s,
         {shot}},
        {"the host's full address",
         u"<a href=\"http://127.0.0.1:8080/sd/20250611/images000/\">"_s,
         {u"images000"_s},
         u"<a href=\"HTTP://127.0.0.1:8080/sd/20250611/images000/P250611_081500.jpg\">"_s,
         {shot}},
        {"another host or port names nothing",
         u"<a href=\"http://192.0.2.1/sd/20250611/images000/\"><a href=\"http://127.0.0.1:9/sd/20250611/images001/\">"_s,
         {},
         u"<a href=\"http://192.0.2.1/sd/20250611/images000/a.jpg\">"_s,
         {}},
        {"several picture folders, any case, each once, ascending",
         u"<a href=\"images001/\"><a href=\"IMAGES000/\"><a href=\"/sd/20250611/images001/\">"_s,
         {u"IMAGES000"_s, u"images001"_s},
         u"<a href=\"b.JPG\"><a href=\"a.jpg\"><a href=\"./a.jpg\">"_s,
         {u"a.jpg"_s, u"b.JPG"_s}},
        {"deeper links, the parent, queries and other folders are not this folder's",
         u"<a href=\"../\"><a href=\"images000/x/\"><a href=\"?C=M\"><a href=\"/sd/20250612/images000/\">"_s,
         {},
         u"<a href=\"../P250611_081500.jpg\"><a href=\"x/a.jpg\"><a href=\"a.jpg?C=M\">"_s,
         {}},
        {"names are decoded; one that would be a path is left out",
         u"<a href=\"images%20000/\"><a href=\"images%2F..%2F..%2F/\"><a href=\"%2E%2E/\">"_s,
         {u"images 000"_s},
         u"<a href=\"P250611%20081500.jpg\"><a href=\"..%2F..%2Fx.jpg\">"_s,
         {u"P250611 081500.jpg"_s}},
        {"files that are no pictures",
         u"<a href=\"record000/\">"_s,
         {},
         u"<a href=\"P250611_081500.jpg.part\"><a href=\"notes.txt\"><a href=\"jpg\">"_s,
         {}},
    };
    for (const Case& c : cases) {
        // The same address is used for both reads, so a link to another host or port is dropped on
        // either page.
        EXPECT_EQ(pictureFolders(readFolderListing(c.dayPage, day, address)), c.folders) << c.what;
        EXPECT_EQ(pictureFiles(readFolderListing(c.folderPage, pictures, address)), c.files) << c.what;
    }
}

// On a page that marks any folder with a trailing slash, names without one are files. On a page
// that marks none, subfolders cannot tell them apart and returns every name. saysIndex follows the
// page's "Index of" text.
TEST(FolderListing, TellsFoldersFromFilesOnlyWhereThePageMarksThem)
{
    const QString day = u"http://127.0.0.1:8080/sd/20250611/"_s;
    const FolderListing marked = readFolderListing(
        u"Index of /sd/20250611/ <a href=\"recdata.db\"><a href=\"record000/\">"_s, day, u"127.0.0.1:8080"_s);
    EXPECT_EQ(marked.folders, QStringList{u"record000"_s});
    EXPECT_EQ(marked.files, QStringList{u"recdata.db"_s});
    EXPECT_EQ(marked.subfolders(), QStringList{u"record000"_s});
    EXPECT_TRUE(marked.saysIndex);
    EXPECT_TRUE(marked.linksBelow);

    const FolderListing unmarked =
        readFolderListing(u"<a href=\"recdata.db\"><a href=\"record000\">"_s, day, u"127.0.0.1:8080"_s);
    EXPECT_EQ(unmarked.subfolders(), (QStringList{u"recdata.db"_s, u"record000"_s}));
    EXPECT_FALSE(unmarked.saysIndex);
}

TEST(CardListing, DaysComeFromTheListingsOwnDayLinksInEveryFormServersWriteThem)
{
    const QString address = u"127.0.0.1:8080"_s;
    const QString listing = u"http://127.0.0.1:8080/sd/"_s;
    struct Case
    {
        const char* what;
        QString page;
        QStringList days;
        bool linksBelow;
    };
    const Case cases[] = {
        {"absolute links, any order, once each",
         u"<a href=\"/sd/20250612/\">x</a>\r\n<a href=\"/sd/20250610/\">\r\n<a HREF = \"/sd/20250612/\">"_s,
         {u"20250610"_s, u"20250612"_s},
         true},
        {"relative links resolve against the listing", u"<a href=\"20250611/\">"_s, {u"20250611"_s}, true},
        {"single quotes", u"<a href='20250611/'>20250611/</a>"_s, {u"20250611"_s}, true},
        {"no quotes",
         u"<A HREF=20250611/>20250611</A> <a href=/sd/20250612/>"_s,
         {u"20250611"_s, u"20250612"_s},
         true},
        {"no trailing slash", u"<a href=\"20250611\">20250611</a>"_s, {u"20250611"_s}, true},
        {"a page that marks folders with a slash names a file without one",
         u"<a href=\"20250610/\"><a href=\"20250611\">"_s,
         {u"20250610"_s},
         true},
        {"relative with ./", u"<a href=\"./20250611/\">"_s, {u"20250611"_s}, true},
        {"same host, full address",
         u"<a href=\"http://127.0.0.1:8080/sd/20250611/\">"_s,
         {u"20250611"_s},
         true},
        {"another host", u"<a href=\"http://192.0.2.1/sd/20250611/\">"_s, {}, false},
        {"another port", u"<a href=\"http://127.0.0.1:9/sd/20250611/\">"_s, {}, false},
        {"a file of a day is no day", u"<a href=\"/sd/20250611/recdata.db\">"_s, {}, true},
        {"not eight digits",
         u"<a href=\"/sd/2025061/\"><a href=\"/sd/202506111/\"><a href=\"/sd/live/\">"_s,
         {},
         true},
        {"dot segments resolve; a day outside /sd/ is none",
         u"<a href=\"/20250611/\"><a href=\"/sd/x/../20250611/\">"_s,
         {u"20250611"_s},
         true},
        {"eight digits that are no date",
         u"<a href=\"/sd/00000000/\"><a href=\"/sd/20250230/\">"_s,
         {},
         true},
        {"a query", u"<a href=\"/sd/20250611/?C=M\">"_s, {}, false},
        {"the parent and the folder itself are nothing below it",
         u"<a href=\"../\">../</a><a href=\"./\">.</a><a href=\"?C=N;O=D\">Name</a>"_s,
         {},
         false},
        {"no links", u"Index of /sd/"_s, {}, false},
    };
    // linksBelow is true only when at least one link resolves below the listing, even if none of
    // them is a valid day. A query, another host or the parent leaves it false.
    for (const Case& c : cases) {
        const CardListing read = readCardListing(c.page, listing, address);
        EXPECT_EQ(read.days, c.days) << c.what;
        EXPECT_EQ(read.linksBelow, c.linksBelow) << c.what;
    }
}

// With a camera under /cam1/, its days lie below /cam1/sd/. So "/sd/20250613/" resolves outside
// the card and is dropped, while the relative link and the /cam1/ link count.
TEST(CardListing, ACameraUnderAPathHasItsDaysBelowItsOwnCardFolder)
{
    const QString address = u"http://127.0.0.1:8080/cam1/"_s;
    const QString listing = u"http://127.0.0.1:8080/cam1/sd/"_s;
    const QString page = u"<a href=\"20250611/\"><a href=\"/cam1/sd/20250612/\"><a href=\"/sd/20250613/\">"_s;
    EXPECT_EQ(readCardListing(page, listing, address).days, (QStringList{u"20250611"_s, u"20250612"_s}));
}

// An empty "Index of" listing, with only its parent link, is still a listing. A login page has no
// such text, so saysIndex tells the two apart.
TEST(CardListing, AnEmptyFolderListingSaysSoAndAnyOtherPageDoesNot)
{
    const QString address = u"127.0.0.1:8080"_s;
    const QString listing = u"http://127.0.0.1:8080/sd/"_s;
    EXPECT_TRUE(readCardListing(u"<title>Index of /sd/</title><a href=\"../\">../</a>"_s, listing, address)
                    .saysIndex);
    EXPECT_FALSE(readCardListing(u"<html><body>Please log in</body></html>"_s, listing, address).saysIndex);
}

namespace {

// A listing page as the day-save reads it: UTF-8, whatever bytes it holds.
QString utf8Fixture(const char* name)
{
    QFile file(QStringLiteral(CAMSD_TEST_DATA "/catalogue/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Flattens each refused entry to "name / reason", so the whole list can be compared in one
// EXPECT_EQ.
QStringList refusedNames(const FolderListing& listing)
{
    QStringList names;
    for (const RefusedName& r : listing.refused) {
        names.append(r.name + u" / "_s + r.reason);
    }
    return names;
}

} // namespace

// One picture folder as nginx lists it in HTML and with autoindex_format xml and json: names with
// ESC, CR and LF, DEL, markup characters, UTF-8 and a byte that is no UTF-8.
TEST(FolderListing, NamesWithControlCharactersAreRefusedInEveryFormAWebServerWrites)
{
    const QString address = u"127.0.0.1:8080"_s;
    const QString url = u"http://127.0.0.1:8080/sd/20261211/images000/"_s;
    // The reasons show each control character as a \x escape, and the CR LF name carries text
    // after its line break.
    const QStringList refused = {
        u"cr\rlf\nsaved 99, failed 0.jpg / its name holds the control character \\x0d"_s,
        u"del\x7f.jpg / its name holds the control character \\x7f"_s,
        u"esc\x1b[2J.jpg / its name holds the control character \\x1b"_s,
        u"latin\ufffd.jpg / its name holds bytes that are no UTF-8 text (read as U+FFFD)"_s,
    };
    // All three files list the same folder, so every form must give the same folders, pictures and
    // refusals.
    for (const char* form : {"nginx_images000.html", "nginx_images000.xml", "nginx_images000.json"}) {
        SCOPED_TRACE(form);
        const FolderListing listing = readFolderListing(utf8Fixture(form), url, address);
        EXPECT_TRUE(listing.unreadable.isEmpty()) << listing.unreadable.toStdString();
        EXPECT_TRUE(listing.saysIndex);
        EXPECT_TRUE(listing.linksBelow);
        EXPECT_EQ(listing.folders, QStringList{u"sub"_s});
        // Spaces, markup characters and non-ASCII letters are accepted, so only the names holding
        // control characters or U+FFFD are refused.
        EXPECT_EQ(pictureFiles(listing),
                  (QStringList{u"P261211_080000.jpg"_s, u"a b&c<d>.jpg"_s, u"café.jpg"_s}));
        EXPECT_EQ(refusedNames(listing), refused);
    }
}

TEST(FolderListing, AnXmlOrJsonListingThatCannotBeReadSaysWhy)
{
    const QString url = u"http://127.0.0.1:8080/sd/"_s;
    const QString address = u"127.0.0.1:8080"_s;
    struct Case
    {
        const char* what;
        QString page;
        QString why; // a part of unreadable; empty: read
        QStringList folders;
    };
    // why is a fragment of the message expected in unreadable; an empty why marks a listing that
    // must read cleanly.
    const Case cases[] = {
        {"an empty XML listing", u"<?xml version=\"1.0\"?>\r\n<list>\r\n</list>\r\n"_s, {}, {}},
        {"an empty JSON listing", u"[\r\n]"_s, {}, {}},
        {"XML cut short",
         u"<?xml version=\"1.0\"?>\r\n<list>\r\n<directory>20261211</directory>"_s,
         u"line "_s,
         {u"20261211"_s}},
        {"XML of another kind", u"<?xml version=\"1.0\"?><html><body/></html>"_s, u"<list>"_s, {}},
        {"JSON cut short", u"[ { \"name\":\"20261211\", \"type\":\"directory\" "_s, u"at byte"_s, {}},
        {"JSON names of other kinds are not folders",
         u"[{\"name\":\"20261211\",\"type\":\"directory\"},{\"name\":\"x\",\"type\":\"other\"},{\"name\":5}]"_s,
         {},
         {u"20261211"_s}},
    };
    for (const Case& c : cases) {
        const FolderListing listing = readFolderListing(c.page, url, address);
        if (c.why.isEmpty()) {
            EXPECT_TRUE(listing.unreadable.isEmpty()) << c.what << ": " << listing.unreadable.toStdString();
            EXPECT_TRUE(listing.saysIndex) << c.what;
        } else {
            // A listing that cannot be read must also make readCardListing report unreadable, so
            // neither reader treats a broken page as an empty card.
            EXPECT_TRUE(listing.unreadable.contains(c.why))
                << c.what << ": " << listing.unreadable.toStdString();
            EXPECT_FALSE(readCardListing(c.page, url, address).unreadable.isEmpty()) << c.what;
        }
        // The cut XML still yields the directory it read before the cut, but the cut JSON yields
        // no folder.
        EXPECT_EQ(listing.folders, c.folders) << c.what;
    }
    // The days of a card in either form.
    const QString xml =
        u"<?xml version=\"1.0\"?>\r\n<list>\r\n<directory mtime=\"x\">20261211</directory>\r\n"
        u"<directory mtime=\"x\">misc</directory>\r\n<file mtime=\"x\" size=\"1\">20261212</file>\r\n"
        u"</list>\r\n"_s;
    const QString json = u"[\r\n{ \"name\":\"20261211\", \"type\":\"directory\", \"mtime\":\"x\" },\r\n"
                         u"{ \"name\":\"20261212\", \"type\":\"file\", \"mtime\":\"x\", \"size\":1 }\r\n]"_s;
    EXPECT_EQ(readCardListing(xml, url, address).days, QStringList{u"20261211"_s});
    EXPECT_EQ(readCardListing(json, url, address).days, QStringList{u"20261211"_s});
}
