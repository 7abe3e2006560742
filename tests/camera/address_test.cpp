#include "camera/address.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

// Readable failure messages for texts.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

struct Composition
{
    QString address;
    QString user;
    QString password;
    QString expected;
};

} // namespace

TEST(ShowSdAddress, PutsTheLoginBehindHttpAndAppendsSdUnlessTheAddressHoldsIt)
{
    const Composition cases[] = {
        {u"192.168.1.10"_s, u"admin"_s, u"secret"_s, u"http://admin:secret@192.168.1.10/sd"_s},
        {u"http://192.168.1.10:8080"_s, u"admin"_s, u"secret"_s,
         u"http://admin:secret@192.168.1.10:8080/sd"_s},
        // A day folder typed into the address opens directly.
        {u"http://cam/sd/20261211/"_s, u"admin"_s, u"secret"_s, u"http://admin:secret@cam/sd/20261211/"_s},
        {u"cam/sdcard"_s, u"admin"_s, u"secret"_s, u"http://admin:secret@cam/sdcard"_s},
        {u"cam/"_s, u"admin"_s, u"secret"_s, u"http://admin:secret@cam//sd"_s},
        // Empty user name and password still leave ":" and "@".
        {u"cam"_s, u""_s, u""_s, u"http://:@cam/sd"_s},
        {u""_s, u"admin"_s, u"secret"_s, u"http://admin:secret@/sd"_s},
        // Only the first "http://" takes the login, wherever it stands; capitals are no scheme.
        {u"xhttp://cam/http://y"_s, u"u"_s, u"p"_s, u"xhttp://u:p@cam/http://y/sd"_s},
        {u"HTTP://cam"_s, u"u"_s, u"p"_s, u"http://u:p@HTTP://cam/sd"_s},
        // An encoded "/sd" in the login no longer stands for the folder.
        {u"cam"_s, u"my/sd"_s, u"p/sd"_s, u"http://my%2Fsd:p%2Fsd@cam/sd"_s},
        {u"cam"_s, u"a b"_s, u"p@ss:w/o#r%d?"_s, u"http://a%20b:p%40ss%3Aw%2Fo%23r%25d%3F@cam/sd"_s},
        {u"cam"_s, u"admin"_s, u"\u00e4\u00df"_s, u"http://admin:%C3%A4%C3%9F@cam/sd"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(showSdAddress(c.address, c.user, c.password), c.expected) << c.address.toStdString();
    }
}

TEST(ShowCamAddress, CarriesTheLoginOnlyWhenTheAddressHoldsHttp)
{
    const Composition cases[] = {
        {u"192.168.1.10"_s, u"admin"_s, u"secret"_s, u"http://192.168.1.10"_s},
        {u"http://192.168.1.10:8080"_s, u"admin"_s, u"secret"_s, u"http://admin:secret@192.168.1.10:8080"_s},
        {u"http://cam/"_s, u""_s, u""_s, u"http://:@cam/"_s},
        {u"http://cam"_s, u"admin"_s, u"a@b/c"_s, u"http://admin:a%40b%2Fc@cam"_s},
        {u"HTTP://cam"_s, u"admin"_s, u"secret"_s, u"http://HTTP://cam"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(showCamAddress(c.address, c.user, c.password), c.expected) << c.address.toStdString();
    }
}

TEST(ShowSdAddress, ALoginFullOfAddressCharactersStaysALoginForTheCamera)
{
    const QString logins[] = {u"p@evil.example"_s, u"a:b@c"_s, u"x/../y"_s, u"#frag"_s,
                              u"?q=1"_s,           u"100%"_s,  u"@"_s,      u"p//evil"_s};
    for (const QString& login : logins) {
        const QUrl url(showSdAddress(u"http://192.168.1.10:8080"_s, login, login), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << login.toStdString();
        EXPECT_EQ(url.host(), u"192.168.1.10"_s) << login.toStdString();
        EXPECT_EQ(url.port(), 8080) << login.toStdString();
        EXPECT_EQ(url.userName(QUrl::FullyDecoded), login);
        EXPECT_EQ(url.password(QUrl::FullyDecoded), login);
        EXPECT_EQ(url.path(), u"/sd"_s) << login.toStdString();
    }
}

TEST(DownloadAddress, PutsHttpInFrontOnlyWhenItOccursNowhere)
{
    const QString path = u"/sd/20261211/recdata.db"_s;
    const std::pair<QString, QString> cases[] = {
        {u"192.168.1.10"_s, u"http://192.168.1.10/sd/20261211/recdata.db"_s},
        {u"http://192.168.1.10:8080"_s, u"http://192.168.1.10:8080/sd/20261211/recdata.db"_s},
        {u"cam http://x"_s, u"cam http://x/sd/20261211/recdata.db"_s},
        {u"HTTP://cam"_s, u"http://HTTP://cam/sd/20261211/recdata.db"_s},
        // A typed card folder is replaced by the card path, not doubled.
        {u"192.168.1.10/sd/20261211/"_s, u"http://192.168.1.10/sd/20261211/recdata.db"_s},
        {u"http://192.168.1.10:8080/sd"_s, u"http://192.168.1.10:8080/sd/20261211/recdata.db"_s},
        // A prefix that is no card folder stays in front of it.
        {u"192.168.1.10/cam1"_s, u"http://192.168.1.10/cam1/sd/20261211/recdata.db"_s},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(downloadAddress(address, path), expected) << address.toStdString();
    }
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
}
