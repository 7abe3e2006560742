// The command line as camsd-cli parses it, in-process: what each call sets, and why a call is refused.
#include "cli/invocation.h"

#include "catalogue/recordingspan.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

using namespace Qt::StringLiterals;

namespace camsd::cli {
namespace {

// Mirrors the Invocation fields; each default here is what the accepted cases that never set the
// field require, for example keepFree of 1 << 30 = 1073741824 bytes.
struct Expected
{
    Command command = Command::Help;
    QString day;
    bool skipExisting = false;
    QString since;
    std::optional<int> days;
    bool dryRun = false;
    bool noWait = false;
    bool verifyFiles = false;
    qint64 keepFree = qint64(1) << 30;
    QString settingsFile;
    // An empty optional means the option was not given, and an empty string means it was given
    // with no value.
    std::optional<QString> url, user, directory;
    QString passwordFile;
    std::optional<TimeWindow> window;
    QString camerasFolder, metricsFile;
};

// When parsed is empty, the call must be refused, and error is a part of the message it must
// contain.
struct Case
{
    QStringList args; // after the program name
    std::optional<Expected> parsed;
    QString error; // part of the reason, when refused
};

// Expected values with only the command set and every other field at its default.
Expected command(Command c)
{
    Expected e;
    e.command = c;
    return e;
}

// Takes a copy, applies change to it and returns it, so each case names only the fields that
// differ from the defaults.
template <typename Change> Expected with(Expected e, Change change)
{
    change(e);
    return e;
}

TEST(InvocationTest, ArgumentsGiveTheirFieldsOrTheReasonTheyAreRefused)
{
    // Sizes for --keep-free take a suffix: 512M is 512 << 20 = 536870912 bytes, and "=0" is
    // accepted as zero, while "1X", "-1" and an empty value are refused.
    const Case cases[] = {
        {{u"--help"_s}, command(Command::Help), {}},
        {{u"-h"_s, u"bogus"_s}, command(Command::Help), {}},
        {{u"--version"_s}, command(Command::Version), {}},
        {{u"list"_s}, command(Command::List), {}},
        {{u"list"_s, u"20250611"_s},
         with(command(Command::List), [](Expected& e) { e.day = u"20250611"_s; }),
         {}},
        {{u"save"_s, u"--skip-existing"_s, u"20240229"_s},
         with(command(Command::Save),
              [](Expected& e) {
                  // 2024-02-29 is a real leap day, so it is accepted where 20250230 is refused
                  // below.
                  e.day = u"20240229"_s;
                  e.skipExisting = true;
              }),
         {}},
        {{u"days"_s}, command(Command::Days), {}},
        {{u"save"_s, u"--no-wait"_s}, with(command(Command::Save), [](Expected& e) { e.noWait = true; }), {}},
        {{u"--no-wait"_s, u"clear"_s, u"--dry-run"_s},
         with(command(Command::Clear),
              [](Expected& e) {
                  // Global options such as --no-wait may stand before or after the command name.
                  e.noWait = true;
                  e.dryRun = true;
              }),
         {}},
        {{u"sync"_s, u"--keep-free"_s, u"512M"_s},
         with(command(Command::Sync), [](Expected& e) { e.keepFree = qint64(512) << 20; }),
         {}},
        {{u"save"_s, u"--keep-free=0"_s},
         with(command(Command::Save), [](Expected& e) { e.keepFree = 0; }),
         {}},
        {{u"sync"_s, u"--since"_s, u"20250101"_s},
         with(command(Command::Sync), [](Expected& e) { e.since = u"20250101"_s; }),
         {}},
        {{u"verify"_s}, command(Command::Verify), {}},
        {{u"verify"_s, u"20250611"_s},
         with(command(Command::Verify), [](Expected& e) { e.day = u"20250611"_s; }),
         {}},
        {{u"verify"_s, u"--since"_s, u"20250101"_s, u"--no-wait"_s},
         with(command(Command::Verify),
              [](Expected& e) {
                  // Options after the command may come in either order.
                  e.since = u"20250101"_s;
                  e.noWait = true;
              }),
         {}},
        {{u"sync"_s, u"--verify-files"_s},
         with(command(Command::Sync), [](Expected& e) { e.verifyFiles = true; }),
         {}},
        {{u"verify"_s, u"20250611"_s, u"--since"_s, u"20250101"_s},
         std::nullopt,
         u"give either DAY or --since, not both"_s},
        {{u"verify"_s, u"--verify-files"_s}, std::nullopt, u"--verify-files belongs to save and sync"_s},
        {{u"clear"_s, u"--days"_s, u"365"_s, u"--dry-run"_s},
         with(command(Command::Clear),
              [](Expected& e) {
                  // 365 is the top of the allowed range for --days; "1.5" is refused below as not
                  // a whole number.
                  e.days = 365;
                  e.dryRun = true;
              }),
         {}},
        {{u"--settings"_s, u"/etc/cam.ini"_s, u"--url"_s, u"http://cam:8080"_s, u"--user"_s, u"viewer"_s,
          u"--dir"_s, u"/srv/cam"_s, u"--password-file"_s, u"/run/pw"_s, u"days"_s},
         with(command(Command::Days),
              [](Expected& e) {
                  // Each connection option fills its own field; url, user and directory are
                  // optional, so that a given value, even an empty one, differs from an absent
                  // one.
                  e.settingsFile = u"/etc/cam.ini"_s;
                  e.url = u"http://cam:8080"_s;
                  e.user = u"viewer"_s;
                  e.directory = u"/srv/cam"_s;
                  e.passwordFile = u"/run/pw"_s;
              }),
         {}},
        // An empty value replaces the setting with nothing: kept apart from "not given".
        {{u"--user"_s, u""_s, u"list"_s},
         with(command(Command::List), [](Expected& e) { e.user = u""_s; }),
         {}},
        {{}, std::nullopt, u"no command given"_s},
        {{u"fetch"_s}, std::nullopt, u"unknown command \"fetch\""_s},
        {{u"list"_s, u"20250230"_s}, std::nullopt, u"DAY \"20250230\" is not a day"_s},
        {{u"list"_s, u"+2025061"_s}, std::nullopt, u"is not a day"_s},
        {{u"save"_s, u"20250611"_s, u"20250612"_s}, std::nullopt, u"too many arguments for save"_s},
        {{u"list"_s, u"--skip-existing"_s}, std::nullopt, u"--skip-existing belongs to save"_s},
        {{u"list"_s, u"--no-wait"_s}, std::nullopt, u"--no-wait belongs to save, sync, verify"_s},
        {{u"list"_s, u"--keep-free"_s, u"1G"_s}, std::nullopt, u"--keep-free belongs to save and sync"_s},
        {{u"save"_s, u"--keep-free"_s, u"1X"_s}, std::nullopt, u"--keep-free wants a size"_s},
        {{u"save"_s, u"--keep-free"_s, u"-1"_s}, std::nullopt, u"--keep-free wants a size"_s},
        {{u"save"_s, u"--keep-free="_s}, std::nullopt, u"--keep-free wants a size"_s},
        {{u"clear"_s, u"--days"_s, u"1.5"_s}, std::nullopt, u"--days wants a whole number from 1 to 365"_s},
        {{u"--settings"_s, u""_s, u"list"_s}, std::nullopt, u"--settings wants a file"_s},
        {{u"--password-file"_s, u""_s, u"list"_s}, std::nullopt, u"--password-file wants a file"_s},
        {{u"--user"_s, u"a"_s, u"--user"_s, u"b"_s, u"list"_s},
         std::nullopt,
         u"--user is given more than once"_s},
        // A time window, in the forms people and scripts write.
        {{u"save"_s, u"--from"_s, u"2025-06-10 07:30"_s, u"--to"_s, u"2025-06-11T07:30:15"_s},
         with(command(Command::Save),
              [](Expected& e) {
                  // Both a space and a "T" are accepted between date and time, and seconds are
                  // optional, so 07:30 is 07:30:00.
                  e.window = TimeWindow{cameraTime(QDate(2025, 6, 10), QTime(7, 30)),
                                        cameraTime(QDate(2025, 6, 11), QTime(7, 30, 15))};
              }),
         {}},
        {{u"list"_s, u"--from"_s, u"2024-02-29T23:59:59"_s, u"--to"_s, u"2024-03-01 00:00"_s},
         with(command(Command::List),
              [](Expected& e) {
                  // A window may cross a leap day and midnight: 23:59:59 to 00:00 the next day is
                  // one second long.
                  e.window = TimeWindow{cameraTime(QDate(2024, 2, 29), QTime(23, 59, 59)),
                                        cameraTime(QDate(2024, 3, 1), QTime(0, 0))};
              }),
         {}},
        {{u"save"_s, u"--from"_s, u"2025-06-10 07:30"_s}, std::nullopt, u"--from wants --to as well"_s},
        {{u"list"_s, u"--to"_s, u"2025-06-10 07:30"_s}, std::nullopt, u"--to wants --from as well"_s},
        {{u"save"_s, u"20250610"_s, u"--from"_s, u"2025-06-10 07:30"_s, u"--to"_s, u"2025-06-10 08:30"_s},
         std::nullopt,
         u"give either DAY or --from and --to, not both"_s},
        {{u"save"_s, u"--from"_s, u"2025-06-10 08:30"_s, u"--to"_s, u"2025-06-10 08:30"_s},
         std::nullopt,
         u"--to must be later than --from"_s},
        {{u"save"_s, u"--from"_s, u"2025-06-11 00:00"_s, u"--to"_s, u"2025-06-10 23:00"_s},
         std::nullopt,
         u"--to must be later than --from"_s},
        {{u"save"_s, u"--from"_s, u"2025-06-10 7:30"_s, u"--to"_s, u"2025-06-10 08:30"_s},
         std::nullopt,
         u"--from \"2025-06-10 7:30\" is not a time (YYYY-MM-DD HH:MM[:SS])"_s},
        {{u"save"_s, u"--from"_s, u"2025-06-10 07:30"_s, u"--to"_s, u"2025-02-30 08:30"_s},
         std::nullopt,
         u"--to \"2025-02-30 08:30\" is not a time"_s},
        {{u"save"_s, u"--from"_s, u"2025-06-10 24:00"_s, u"--to"_s, u"2025-06-11 08:30"_s},
         std::nullopt,
         u"is not a time"_s},
        {{u"save"_s, u"--from"_s, u"20250610 0730"_s, u"--to"_s, u"2025-06-11 08:30"_s},
         std::nullopt,
         u"is not a time"_s},
        {{u"sync"_s, u"--from"_s, u"2025-06-10 07:30"_s},
         std::nullopt,
         u"--from belongs to list, save and export"_s},
        // Many cameras, and the metrics file.
        {{u"--cameras"_s, u"/etc/camsd/cameras"_s, u"--metrics"_s, u"/var/lib/m/camsd.prom"_s, u"sync"_s},
         with(command(Command::Sync),
              [](Expected& e) {
                  // Both options are global and are given before the command they apply to.
                  e.camerasFolder = u"/etc/camsd/cameras"_s;
                  e.metricsFile = u"/var/lib/m/camsd.prom"_s;
              }),
         {}},
        {{u"--cameras"_s, u"/c"_s, u"--settings"_s, u"/c/a.ini"_s, u"days"_s},
         std::nullopt,
         u"--cameras and --settings do not go together"_s},
        {{u"--cameras"_s, u"/c"_s, u"--url"_s, u"cam"_s, u"days"_s},
         std::nullopt,
         u"--cameras and --url do not go together"_s},
        {{u"--cameras"_s, u""_s, u"days"_s}, std::nullopt, u"--cameras wants a folder"_s},
        {{u"list"_s, u"--metrics"_s, u"/m.prom"_s}, std::nullopt, u"--metrics belongs to save and sync"_s},
    };
    // SCOPED_TRACE labels every failure with the case's arguments, since all cases run inside one
    // test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const QStringList arguments = QStringList{u"camsd-cli"_s} + c.args;
        // Refused cases must throw a Failure with usage status, carrying the reason and ending
        // with the pointer to --help; returning normally is reported as "accepted".
        if (!c.parsed) {
            try {
                parseArguments(arguments);
                ADD_FAILURE() << "accepted";
            } catch (const Failure& f) {
                EXPECT_EQ(f.status(), ExitUsage);
                EXPECT_TRUE(QString::fromUtf8(f.what()).contains(c.error)) << f.what();
                EXPECT_TRUE(QString::fromUtf8(f.what()).endsWith(u"(see camsd-cli --help)"_s)) << f.what();
            }
            continue;
        }
        // An accepted case that throws here fails the whole test as an uncaught exception.
        const cli::Invocation call = cli::parseArguments(arguments);
        const Expected& e = *c.parsed;
        EXPECT_EQ(call.command, e.command);
        EXPECT_EQ(call.day, e.day);
        EXPECT_EQ(call.skipExisting, e.skipExisting);
        EXPECT_EQ(call.since, e.since);
        EXPECT_EQ(call.days, e.days);
        EXPECT_EQ(call.dryRun, e.dryRun);
        EXPECT_EQ(call.noWait, e.noWait);
        EXPECT_EQ(call.verifyFiles, e.verifyFiles);
        EXPECT_EQ(call.keepFree, e.keepFree);
        EXPECT_EQ(call.settingsFile, e.settingsFile);
        EXPECT_EQ(call.url, e.url);
        EXPECT_EQ(call.user, e.user);
        EXPECT_EQ(call.directory, e.directory);
        EXPECT_EQ(call.passwordFile, e.passwordFile);
        // Windows are compared on presence first, and then end by end only when both are present.
        EXPECT_EQ(call.window.has_value(), e.window.has_value());
        if (call.window && e.window) {
            EXPECT_EQ(call.window->from, e.window->from);
            EXPECT_EQ(call.window->to, e.window->to);
        }
        EXPECT_EQ(call.camerasFolder, e.camerasFolder);
        EXPECT_EQ(call.metricsFile, e.metricsFile);
    }
}

// The hour the clocks skip is a time like any other on the camera's clock: a window over it is
// neither refused nor moved.
TEST(InvocationTest, AWindowOverTheNightTheClocksGoForwardKeepsItsTimes)
{
    // TZ is saved and restored before the assertions run, so an ASSERT that returns early leaves
    // the process's zone as it was.
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    const Invocation call = parseArguments(
        {u"camsd-cli"_s, u"save"_s, u"--from"_s, u"2025-03-30 02:59"_s, u"--to"_s, u"2025-03-30 03:01"_s});
    qputenv("TZ", zoneBefore);
    ::tzset();
    ASSERT_TRUE(call.window.has_value());
    EXPECT_EQ(call.window->from.time(), QTime(2, 59));
    EXPECT_EQ(call.window->to.time(), QTime(3, 1));
    // In this zone, 02:00 to 03:00 is skipped on 2025-03-30, so 02:59 does not exist in local
    // time; 120 s is the difference on the camera's own clock, which has no jump.
    EXPECT_EQ(call.window->from.secsTo(call.window->to), 120);
}

} // namespace
} // namespace camsd::cli
