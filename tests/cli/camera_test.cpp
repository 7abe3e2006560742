// The day folders camsd-cli takes from the card listing: only the camera's own "/sd/DAY/" links.
#include "cli/camera.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd::cli {
namespace {

// Each case hands dayFolderLinks one listing page, the listing's own URL and the camera address,
// and expects the day names back in ascending order and once each: the first case gives 20250612,
// 20250610, 20250612 and wants 20250610, 20250612.
TEST(CameraTest, DayFoldersComeFromTheListingsOwnDayLinksOnly)
{
    // The camera address as the settings give it, without a scheme; a full link counts only when
    // its host and port match this.
    const QString address = u"127.0.0.1:8080"_s;
    // The URL the page was fetched from, against which relative links such as "20250611/" resolve
    // to /sd/20250611/.
    const QString listing = u"http://127.0.0.1:8080/sd/"_s;
    struct Case
    {
        const char* what;
        QString page;
        QStringList days;
    };
    const Case cases[] = {
        {"absolute links, any order, once each",
         u"<a href=\"/sd/20250612/\">x</a>\r\n<a href=\"/sd/20250610/\">\r\n<a HREF = \"/sd/20250612/\">"_s,
         {u"20250610"_s, u"20250612"_s}},
        {"relative links resolve against the listing", u"<a href=\"20250611/\">"_s, {u"20250611"_s}},
        {"same host, full address", u"<a href=\"http://127.0.0.1:8080/sd/20250611/\">"_s, {u"20250611"_s}},
        {"another host", u"<a href=\"http://192.0.2.1/sd/20250611/\">"_s, {}},
        {"another port", u"<a href=\"http://127.0.0.1:9/sd/20250611/\">"_s, {}},
        {"not a folder link", u"<a href=\"/sd/20250611\"><a href=\"/sd/20250611/recdata.db\">"_s, {}},
        {"not eight digits",
         u"<a href=\"/sd/2025061/\"><a href=\"/sd/202506111/\"><a href=\"/sd/live/\">"_s,
         {}},
        {"dot segments resolve; a day outside /sd/ is none",
         u"<a href=\"/20250611/\"><a href=\"/sd/x/../20250611/\">"_s,
         {u"20250611"_s}},
        {"eight digits that are no date", u"<a href=\"/sd/00000000/\"><a href=\"/sd/20250230/\">"_s, {}},
        {"a query", u"<a href=\"/sd/20250611/?C=M\">"_s, {}},
        {"no links", u"Index of /sd/"_s, {}},
    };
    // The case's description goes into the failure message, so a mismatch names the case.
    for (const Case& c : cases) {
        EXPECT_EQ(dayFolderLinks(c.page, listing, address), c.days) << c.what;
    }
}

} // namespace
} // namespace camsd::cli
