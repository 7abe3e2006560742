// The camera profile from the settings, as the window and camsd-cli ask for it.
#include "automation/settingsprofile.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// The settings both front ends start from; every case's expected profile is built from these
// values before its own differences are applied.
Settings stored()
{
    Settings s;
    s.url = u"cam.local"_s;
    s.userName = u"viewer"_s;
    s.password = u"pw"_s;
    s.directory = u"/srv/cam"_s;
    s.caCert = u"/etc/cam.pem"_s;
    s.pinnedKey = u"sha256//AAAA"_s;
    return s;
}

// The window: the fields as typed, a login typed into its dialog, its own folder made when missing.
ProfileOverrides window()
{
    // No address, login or folder is set here, so the stored ones show through; ownFolder only
    // changes the result when the stored directory names it.
    ProfileOverrides o;
    o.ownFolder = u"/home/me/camsd/"_s;
    o.workDir = u"/home/me/.cache/camsd"_s;
    o.keepFree = 1024;
    return o;
}

// camsd-cli: its options over the settings, a relative folder from the folder it runs in.
ProfileOverrides commandLine()
{
    // With resolveFolder set, a relative folder is resolved against the current folder, as the
    // last two cases show.
    ProfileOverrides o;
    o.resolveFolder = true;
    o.retries = 0;
    o.connections = 4;
    return o;
}

TEST(ProfileFrom, EachFrontEndsParametersDecideWhatTheyAreFor)
{
    struct Case
    {
        const char* what;
        Settings settings;
        ProfileOverrides overrides;
        // Called on a profile already holding the stored address, login, TLS files and folder,
        // with every other field at CameraProfile's defaults.
        std::function<void(CameraProfile&)> expected; // what differs from the stored values as they are
    };
    // Read once here, so the expected resolved folder matches the current folder profileFrom sees
    // while the cases run.
    const QString here = QDir::currentPath();
    const Case cases[] = {
        {"the window's fields", stored(), window(),
         [](CameraProfile& p) {
             p.workDir = u"/home/me/.cache/camsd"_s;
             p.keepFree = 1024;
         }},
        {"the window with a typed login", stored(),
         [] {
             ProfileOverrides o = window();
             o.user = u"other"_s;
             o.password = u"typed"_s;
             return o;
         }(),
         [](CameraProfile& p) {
             p.user = u"other"_s;
             p.password = u"typed"_s;
             p.workDir = u"/home/me/.cache/camsd"_s;
             p.keepFree = 1024;
         }},
        {"the window's own folder, made when missing",
         [] {
             Settings s = stored();
             s.directory = u"/home/me/camsd"_s;
             return s;
         }(),
         window(),
         [](CameraProfile& p) {
             p.folder = u"/home/me/camsd/"_s;
             // The stored directory plus a trailing "/" equals the window's ownFolder, and in this
             // case the expected profile marks the folder to be made.
             p.makeDownloadFolder = true;
             p.workDir = u"/home/me/.cache/camsd"_s;
             p.keepFree = 1024;
         }},
        {"a relative folder in the window is kept as typed",
         [] {
             Settings s = stored();
             s.directory = u"cam/../videos"_s;
             return s;
         }(),
         window(),
         [](CameraProfile& p) {
             // Without resolveFolder the ".." stays as typed; only a trailing "/" is added.
             p.folder = u"cam/../videos/"_s;
             p.workDir = u"/home/me/.cache/camsd"_s;
             p.keepFree = 1024;
         }},
        {"camsd-cli without options", stored(), commandLine(),
         [](CameraProfile& p) {
             p.retries = 0;
             p.connections = 4;
         }},
        {"camsd-cli's options over the settings", stored(),
         [] {
             ProfileOverrides o = commandLine();
             o.address = u"127.0.0.1:8080"_s;
             o.user = u"op"_s;
             o.password = u"from a file"_s;
             o.folder = u"cam/../videos"_s;
             o.caCert = u"/tmp/other.pem"_s;
             return o;
         }(),
         [here](CameraProfile& p) {
             p.address = u"127.0.0.1:8080"_s;
             p.user = u"op"_s;
             p.password = u"from a file"_s;
             // "cam/../videos" resolved against the current folder collapses to here + "/videos/".
             p.folder = here + u"/videos/"_s;
             p.tls.caFile = u"/tmp/other.pem"_s;
             p.retries = 0;
             p.connections = 4;
         }},
        {"camsd-cli without a folder has none",
         [] {
             Settings s = stored();
             s.directory.clear();
             return s;
         }(),
         commandLine(),
         [](CameraProfile& p) {
             // An empty stored directory gives an empty folder, not a lone "/".
             p.folder.clear();
             p.retries = 0;
             p.connections = 4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraProfile expected;
        expected.address = u"cam.local"_s;
        expected.user = u"viewer"_s;
        expected.password = u"pw"_s;
        // The TLS pair comes from caCert and pinnedKey, in that order, and is compared as a whole
        // below.
        expected.tls = {u"/etc/cam.pem"_s, u"sha256//AAAA"_s};
        // The stored "/srv/cam" gains a trailing "/".
        expected.folder = u"/srv/cam/"_s;
        c.expected(expected);
        const CameraProfile p = profileFrom(c.settings, c.overrides);
        // Compared field by field, so a failure names the field that differs.
        EXPECT_EQ(p.address, expected.address);
        EXPECT_EQ(p.user, expected.user);
        EXPECT_EQ(p.password, expected.password);
        EXPECT_EQ(p.tls, expected.tls);
        EXPECT_EQ(p.folder, expected.folder);
        EXPECT_EQ(p.makeDownloadFolder, expected.makeDownloadFolder);
        EXPECT_EQ(p.workDir, expected.workDir);
        EXPECT_EQ(p.retries, expected.retries);
        EXPECT_EQ(p.connections, expected.connections);
        EXPECT_EQ(p.keepFree, expected.keepFree);
    }
}

} // namespace
} // namespace camsd
