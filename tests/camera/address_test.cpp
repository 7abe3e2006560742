#include "camera/address.h"
#include "support/printers.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

TEST(ShowSdAddress, PutsHttpInFrontWhenMissingAndAppendsSdUnlessTheAddressHoldsIt)
{
    const std::pair<QString, QString> cases[] = {
        {u"192.168.1.10"_s, u"http://192.168.1.10/sd"_s},
        {u"http://192.168.1.10:8080"_s, u"http://192.168.1.10:8080/sd"_s},
        // A day folder typed into the address opens directly.
        {u"http://cam/sd/20261211/"_s, u"http://cam/sd/20261211/"_s},
        {u"cam/sdcard"_s, u"http://cam/sdcard"_s},
        // The address as a browser shows it: its trailing "/" is not doubled.
        {u"cam/"_s, u"http://cam/sd"_s},
        {u"http://cam:8080/"_s, u"http://cam:8080/sd"_s},
        {u""_s, u"http:///sd"_s},
        // "http://" anywhere counts; at the start, in any case.
        {u"xhttp://cam/http://y"_s, u"xhttp://cam/http://y/sd"_s},
        {u"HTTP://cam"_s, u"http://cam/sd"_s},
        // HTTPS as typed, in any case: never "http://https://cam".
        {u"https://cam"_s, u"https://cam/sd"_s},
        {u"HTTPS://cam:8443/"_s, u"https://cam:8443/sd"_s},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(showSdAddress(address), expected) << address.toStdString();
    }
}

TEST(ShowCamAddress, PutsHttpInFrontWhenMissingAndKeepsATypedScheme)
{
    const std::pair<QString, QString> cases[] = {
        {u"192.168.1.10"_s, u"http://192.168.1.10"_s},
        {u"http://192.168.1.10:8080"_s, u"http://192.168.1.10:8080"_s},
        {u"http://cam/"_s, u"http://cam/"_s},
        {u"HTTP://cam"_s, u"http://cam"_s},
        {u"https://cam/"_s, u"https://cam/"_s},
        {u"Https://cam"_s, u"https://cam"_s},
        // Only a scheme at the start counts as one.
        {u"cam/https://x"_s, u"http://cam/https://x"_s},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(showCamAddress(address), expected) << address.toStdString();
    }
}

TEST(DownloadAddress, EveryFormOfTheAddressGivesTheSameRequests)
{
    const QString path = u"/sd/20261211/recdata.db"_s;
    const QString atCamera = u"http://127.0.0.1:8080/sd/20261211/recdata.db"_s;
    const std::pair<QString, QString> cases[] = {
        // Scheme or none, trailing "/" or none, the card folder typed or not: one camera.
        {u"127.0.0.1:8080"_s, atCamera},
        {u"127.0.0.1:8080/"_s, atCamera},
        {u"http://127.0.0.1:8080"_s, atCamera},
        {u"http://127.0.0.1:8080/"_s, atCamera},
        {u"http://127.0.0.1:8080//"_s, atCamera},
        {u"HTTP://127.0.0.1:8080/"_s, atCamera},
        {u"  http://127.0.0.1:8080/ "_s, atCamera},
        {u"http://127.0.0.1:8080/sd"_s, atCamera},
        {u"http://127.0.0.1:8080/sd/"_s, atCamera},
        {u"127.0.0.1:8080/sd/20261211/"_s, atCamera},
        // A camera under a path keeps it, with or without its card folder typed.
        {u"127.0.0.1:8080/cam1"_s, u"http://127.0.0.1:8080/cam1/sd/20261211/recdata.db"_s},
        {u"http://127.0.0.1:8080/cam1/"_s, u"http://127.0.0.1:8080/cam1/sd/20261211/recdata.db"_s},
        {u"http://127.0.0.1:8080/cam1/sd/"_s, u"http://127.0.0.1:8080/cam1/sd/20261211/recdata.db"_s},
        // A path that only begins with "sd" is no card folder.
        {u"127.0.0.1:8080/sdcam"_s, u"http://127.0.0.1:8080/sdcam/sd/20261211/recdata.db"_s},
        // A host whose name holds "/sd" nowhere but in its name is left whole.
        {u"sd.local"_s, u"http://sd.local/sd/20261211/recdata.db"_s},
        // "http://" anywhere counts as the scheme; such a text keeps no host (see KeepsCameraHost).
        {u"cam http://x"_s, u"cam http://x/sd/20261211/recdata.db"_s},
        {u"https://127.0.0.1:8443"_s, u"https://127.0.0.1:8443/sd/20261211/recdata.db"_s},
        {u" HTTPS://127.0.0.1:8443/sd/ "_s, u"https://127.0.0.1:8443/sd/20261211/recdata.db"_s},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(downloadAddress(address, path), expected) << address.toStdString();
    }
    EXPECT_EQ(downloadAddress(u"127.0.0.1:8080/"_s, {}), u"http://127.0.0.1:8080"_s);
}

TEST(KeepsCameraHost, PassesCameraPathsAndFailsEntriesThatLeaveTheCamera)
{
    struct Case
    {
        QString camera;
        QString entry; // appended to the camera address
        bool kept;
    };
    const Case cases[] = {
        {u"192.168.1.10:8080"_s, u"/sd/20261211/record000/P261211_080000_081000.avi"_s, true},
        {u"http://192.168.1.10"_s, u"/sd/20261211/recdata.db"_s, true},
        {u"CAM.local"_s, u"/sd/20261211/recdata.db"_s, true},
        // A trailing "/" of the typed address doubles the slash but stays on the camera.
        {u"192.168.1.10/"_s, u"/sd/20261211/recdata.db"_s, true},
        {u"192.168.1.10:8080"_s, u"@evil.example/x"_s, false},
        {u"192.168.1.10:8080"_s, u"//evil/sd/x.avi"_s, false},
        {u"192.168.1.10"_s, u".evil.example/sd/x.avi"_s, false},
        {u"192.168.1.10"_s, u":9999/sd/x.avi"_s, false},
        {u"192.168.1.10"_s, u"\\\\evil/sd/x.avi"_s, false},
        {u""_s, u"/sd/x.avi"_s, false},
        {u""_s, u"//evil/sd/x.avi"_s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keepsCameraHost(c.camera, downloadAddress(c.camera, c.entry)), c.kept)
            << c.camera.toStdString() << " + " << c.entry.toStdString();
    }
}

TEST(KeepsCameraHost, ComparesSchemeHostAndPortOfWholeAddresses)
{
    EXPECT_TRUE(keepsCameraHost(u"cam"_s, u"http://cam:80/sd/x.avi"_s));
    EXPECT_TRUE(keepsCameraHost(u"cam:8080"_s, u"cam:8080/sd/x.avi"_s));
    EXPECT_FALSE(keepsCameraHost(u"cam:8080"_s, u"http://cam/sd/x.avi"_s));
    EXPECT_FALSE(keepsCameraHost(u"cam"_s, u"http://other/sd/x.avi"_s));
    EXPECT_FALSE(keepsCameraHost(u"cam"_s, u"ftp://cam/sd/x.avi"_s));
    EXPECT_TRUE(keepsCameraHost(u"HTTPS://cam"_s, u"https://cam:443/sd/x.avi"_s));
    EXPECT_FALSE(keepsCameraHost(u"https://cam"_s, u"http://cam/sd/x.avi"_s));
    EXPECT_FALSE(keepsCameraHost(u"cam"_s, u"https://cam/sd/x.avi"_s));
}
