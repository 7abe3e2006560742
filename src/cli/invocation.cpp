#include "cli/invocation.h"

#include "cli/commands.h"
#include "common/daykey.h"

#include <QCommandLineParser>
#include <QDate>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

[[noreturn]] void usage(const QString& reason)
{
    throw Failure(ExitUsage, reason + u" (see camsd-cli --help)"_s);
}

QString dayArgument(const QString& text, const QString& what)
{
    if (!isDayKey(text)) {
        usage(u"%1 \"%2\" is not a day (yyyymmdd)"_s.arg(what, text));
    }
    return text;
}

// The options that some commands take and the others refuse, each once.
QStringList commandOptions()
{
    QStringList options;
    for (const CommandEntry& entry : commandTable()) {
        for (const QString& option : entry.options) {
            if (!options.contains(option)) {
                options.append(option);
            }
        }
    }
    return options;
}

// "save", "save and sync", "save, sync and clear".
QString owners(const QString& option)
{
    QStringList names;
    for (const CommandEntry& entry : commandTable()) {
        if (entry.options.contains(option)) {
            names.append(entry.name);
        }
    }
    // --days is clear's own and sync borrows it, so clear is named first.
    if (option == u"days") {
        std::reverse(names.begin(), names.end());
    }
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(u", "_s) + u" and "_s + last;
}

// Each command's name and arguments, its help beside them when they leave room, else below.
QString commandList()
{
    constexpr qsizetype Indent = 2, HelpColumn = 18;
    const QString helpIndent(HelpColumn, u' ');
    QString text;
    for (const CommandEntry& entry : commandTable()) {
        const QString call = entry.arguments.isEmpty() ? entry.name : entry.name + u' ' + entry.arguments;
        const QString line = QString(Indent, u' ') + call;
        QStringList help = entry.help;
        if (line.size() + 2 <= HelpColumn) {
            text += line.leftJustified(HelpColumn) + help.takeFirst() + u'\n';
        } else {
            text += line + u'\n';
        }
        for (const QString& rest : help) {
            text += helpIndent + rest + u'\n';
        }
    }
    return text;
}

} // namespace

Invocation parseArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption version(u"version"_s);
    const QCommandLineOption settings(u"settings"_s, {}, u"FILE"_s);
    const QCommandLineOption url(u"url"_s, {}, u"ADDRESS"_s);
    const QCommandLineOption user(u"user"_s, {}, u"NAME"_s);
    const QCommandLineOption passwordFile(u"password-file"_s, {}, u"FILE"_s);
    const QCommandLineOption dir(u"dir"_s, {}, u"FOLDER"_s);
    const QCommandLineOption skipExisting(u"skip-existing"_s);
    const QCommandLineOption since(u"since"_s, {}, u"DAY"_s);
    const QCommandLineOption days(u"days"_s, {}, u"N"_s);
    const QCommandLineOption dryRun(u"dry-run"_s);
    const QCommandLineOption retries(u"retries"_s, {}, u"N"_s);
    const QCommandLineOption connections(u"connections"_s, {}, u"N"_s);
    const QCommandLineOption verify(u"verify"_s);
    const QCommandLineOption noWait(u"no-wait"_s);
    const QCommandLineOption keepFree(u"keep-free"_s, {}, u"SIZE"_s);
    parser.addOptions({help, version, settings, url, user, passwordFile, dir, skipExisting, since, days,
                       dryRun, retries, connections, verify, noWait, keepFree});
    if (!parser.parse(arguments)) {
        usage(parser.errorText());
    }

    Invocation call;
    if (parser.isSet(help)) {
        call.command = Command::Help;
        return call;
    }
    if (parser.isSet(version)) {
        call.command = Command::Version;
        return call;
    }
    // A value given twice is most likely a mistake in a script; which one wins is not obvious.
    for (const QCommandLineOption* o :
         {&settings, &url, &user, &passwordFile, &dir, &since, &days, &retries, &connections, &keepFree}) {
        if (parser.values(*o).size() > 1) {
            usage(u"--%1 is given more than once"_s.arg(o->names().constFirst()));
        }
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        usage(u"no command given"_s);
    }
    const QString name = positional.takeFirst();
    const QList<CommandEntry>& table = commandTable();
    const auto entry =
        std::find_if(table.begin(), table.end(), [&](const CommandEntry& s) { return s.name == name; });
    if (entry == table.end()) {
        usage(u"unknown command \"%1\""_s.arg(name));
    }
    call.command = entry->command;
    if (positional.size() > entry->maxArguments) {
        usage(u"too many arguments for %1"_s.arg(name));
    }
    if (!positional.isEmpty()) {
        call.day = dayArgument(positional.constFirst(), u"DAY"_s);
    }
    for (const QString& option : commandOptions()) {
        if (parser.isSet(option) && !entry->options.contains(option)) {
            usage(u"--%1 belongs to %2"_s.arg(option, owners(option)));
        }
    }

    call.skipExisting = parser.isSet(skipExisting);
    if (parser.isSet(since)) {
        call.since = dayArgument(parser.value(since), u"--since"_s);
    }
    if (parser.isSet(days)) {
        bool ok = false;
        const int n = parser.value(days).toInt(&ok);
        if (!ok || n < 1 || n > 365) {
            usage(u"--days wants a whole number from 1 to 365"_s);
        }
        call.days = n;
    }
    call.dryRun = parser.isSet(dryRun);
    call.verify = parser.isSet(verify);
    call.noWait = parser.isSet(noWait);
    const auto number = [&](const QCommandLineOption& option, int low, int high, int& into) {
        if (!parser.isSet(option)) {
            return;
        }
        bool ok = false;
        const int n = parser.value(option).toInt(&ok);
        if (!ok || n < low || n > high) {
            usage(u"--%1 wants a whole number from %2 to %3"_s.arg(option.names().constFirst())
                      .arg(low)
                      .arg(high));
        }
        into = n;
    };
    number(retries, 0, 100, call.retries);
    number(connections, 1, 4, call.connections);
    if (parser.isSet(keepFree)) {
        const std::optional<qint64> size = parseByteSize(parser.value(keepFree));
        if (!size) {
            usage(u"--keep-free wants a size: bytes, or a whole number with K, M or G (\"%1\")"_s.arg(
                parser.value(keepFree)));
        }
        call.keepFree = *size;
    }

    call.settingsFile = parser.value(settings);
    if (parser.isSet(url)) {
        call.url = parser.value(url);
    }
    if (parser.isSet(user)) {
        call.user = parser.value(user);
    }
    if (parser.isSet(dir)) {
        call.directory = parser.value(dir);
    }
    call.passwordFile = parser.value(passwordFile);
    if (parser.isSet(passwordFile) && call.passwordFile.isEmpty()) {
        usage(u"--password-file wants a file"_s);
    }
    if (parser.isSet(settings) && call.settingsFile.isEmpty()) {
        usage(u"--settings wants a file"_s);
    }
    return call;
}

QString helpText()
{
    return uR"(Usage: camsd-cli [OPTIONS] COMMAND [ARGUMENTS]

Saves the recordings of the camera's SD card without the window: for cron, systemd
timers or a NAS. It uses the window's settings, so one set of settings serves both.

Commands:
)"_s + commandList() +
           uR"(
One run at a time: save, sync and clear (not clear --dry-run) hold a lock on
FOLDER, the hidden file ".camsd-lock" in it, until they end. A run that finds
it held waits for the other to finish and says so once.

Options:
  --settings FILE       Read the settings from FILE instead of the window's file.
  --url ADDRESS         The camera's address (host or IP, optional :port and
                        http://) instead of the settings' "URL".
  --user NAME           The camera's user name instead of the settings' "UserName".
  --password-file FILE  Take the password from the first line of FILE instead of
                        the settings' "Version". There is no option that takes the
                        password itself: it would show in the list of processes.
  --dir FOLDER          The download folder instead of the settings' "Directory".
                        It must exist.
  --retries N           Further attempts of a request after a failure that may
                        pass (no connection, a cut or too slow transfer, HTTP 408,
                        429, 500, 502, 503, 504), after 1, 2, 4 ... s; each attempt
                        goes on where the last one stopped, and one that brought a
                        good piece goes on at once. 0 to 100; 0 disables; default 3.
  --connections N       Fetch up to N recordings at once (1 to 4; default 1). Some
                        cameras refuse a second connection: camsd-cli then goes on
                        with fewer and says so.
  --keep-free SIZE      save, sync: stop when a file would leave less than SIZE
                        free on the download folder's disk; that file and the
                        rest fail ("the disk is nearly full"), and no partial
                        file of them is left. SIZE is bytes, or a whole number
                        with K, M or G (powers of 1024). Default 1G; 0 disables.
  --verify              save, sync: ask the camera for the size of every local
                        file instead of trusting the record of files saved whole.
  --no-wait             save, sync, clear: when another run holds FOLDER, end at
                        once with exit status 4 instead of waiting for it.
  -h, --help            Show this text.
  --version             Show the version.

Settings:
  Without --settings, camsd-cli reads the window's settings file: camsd.ini
  beside the executables when one lies there (a portable folder), else
  $XDG_CONFIG_HOME/camsd/camsd.ini (~/.config/camsd/camsd.ini). A missing file
  gives the window's defaults. The options above replace single values; nothing
  is ever written to the settings file.

Progress:
  On a terminal, save and sync redraw one progress line on stderr (file n of m,
  name, bytes, rate, time left); otherwise they print none.

Exit status:
  0  everything was saved, or there was nothing to do
  1  some files, or the index of a day, could not be fetched; or clear could not
     remove a day folder
  2  bad usage, or settings that cannot be used (unreadable settings or password
     file, a file that is not a settings file, an empty password file, no camera
     address, a download folder that does not exist or cannot be locked, a
     "Clear" that clear would use and that is not a whole number from 1 to 365)
  3  the camera cannot be reached, or it refuses the login
  4  another run holds the download folder, and --no-wait was given

Environment:
  CAMSD_TODAY=yyyymmdd  A testing aid: takes that day as today.
)"_s;
}

} // namespace camsd::cli
