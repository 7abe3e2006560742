/*
 * Turns the command line into an Invocation and builds the help text. parseArguments registers
 * every row of optionTable, plus -h/--help and -o as a second name for --output, parses, and
 * returns early for help or version. It then runs the readers in a fixed order that each relies
 * on. readCommand sets the command and DAY, which readCommandOptions and readWindow check against.
 * readOverrides sets the cameras folder, and readExport, which runs last, needs that together with
 * the command and the window. Every rejection goes through usage and throws Failure(ExitUsage), so
 * the first problem found ends the parse.
 */
#include "cli/invocation.h"

#include "catalogue/recordingspan.h"
#include "cli/commands.h"
#include "common/daykey.h"
#include "export/exportplan.h"

#include <QCommandLineParser>
#include <QDate>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

// Never returns, so each check can go on as if its value were good; the pointer to --help is added
// to every reason.
[[noreturn]] void usage(const QString& reason)
{
    throw Failure(ExitUsage, reason + u" (see camsd-cli --help)"_s);
}

// Returns the text unchanged when isDayKey accepts it; what names the argument in the message, so
// a bad --since reads "--since \"abc\" is not a day (yyyymmdd)".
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
    // Keeps the order in which options first appear in commandTable and drops repeats, so
    // readCommand checks each option once however many commands share it.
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
    // Collects the commands whose entry lists the option, in table order. Only options from
    // commandOptions are asked for, so at least one name is always found and takeLast has
    // something to take. Two owners give "a and b"; three give "a, b and c".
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
    // Indent is the two spaces before each call; HelpColumn is where help text starts, both beside
    // a call and on every further help line.
    constexpr qsizetype Indent = 2, HelpColumn = 18;
    const QString helpIndent(HelpColumn, u' ');
    QString text;
    for (const CommandEntry& entry : commandTable()) {
        const QString call = entry.arguments.isEmpty() ? entry.name : entry.name + u' ' + entry.arguments;
        const QString line = QString(Indent, u' ') + call;
        QStringList help = entry.help;
        // A call fits beside its help only when at least two spaces are left before the column. "
        // list DAY" is 10 characters, so its first help line is padded out to column 18. A
        // 17-character line would leave one space, so it stands alone and all of its help lines go
        // below at the help indent.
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

// Every option but --help; valueName empty for a switch.
struct OptionRow
{
    QString name;
    QString valueName;
};

// Built once on first use. parseArguments registers each row, and requireOnce uses an empty
// valueName to tell a switch from an option that takes a value.
const QList<OptionRow>& optionTable()
{
    static const QList<OptionRow> table = {
        {u"version"_s, {}},          {u"settings"_s, u"FILE"_s}, {u"cameras"_s, u"FOLDER"_s},
        {u"url"_s, u"ADDRESS"_s},    {u"user"_s, u"NAME"_s},     {u"password-file"_s, u"FILE"_s},
        {u"dir"_s, u"FOLDER"_s},     {u"skip-existing"_s, {}},   {u"since"_s, u"DAY"_s},
        {u"days"_s, u"N"_s},         {u"from"_s, u"TIME"_s},     {u"to"_s, u"TIME"_s},
        {u"dry-run"_s, {}},          {u"retries"_s, u"N"_s},     {u"connections"_s, u"N"_s},
        {u"verify"_s, {}},           {u"no-wait"_s, {}},         {u"metrics"_s, u"FILE"_s},
        {u"keep-free"_s, u"SIZE"_s}, {u"parallel"_s, u"N"_s},    {u"snapshots"_s, u"WHICH"_s},
        {u"verify-files"_s, {}},     {u"output"_s, u"FILE"_s},   {u"camera"_s, u"NAME"_s},
        {u"saved-only"_s, {}},       {u"cacert"_s, u"FILE"_s},
    };
    return table;
}

// A value given twice is most likely a mistake in a script; which one wins is not obvious.
void requireOnce(const QCommandLineParser& parser)
{
    // Switches are skipped, since repeating one changes nothing. "--retries 2 --retries 5" fails
    // here before any value is read.
    for (const OptionRow& row : optionTable()) {
        if (!row.valueName.isEmpty() && parser.values(row.name).size() > 1) {
            usage(u"--%1 is given more than once"_s.arg(row.name));
        }
    }
}

// The command, its DAY, and no option that belongs to another command.
void readCommand(const QCommandLineParser& parser, Invocation& call)
{
    // The first positional argument is the command name; whatever remains can only be DAY.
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
    // maxArguments caps what may follow the name. When one is allowed, it must pass as a day key.
    if (positional.size() > entry->maxArguments) {
        usage(u"too many arguments for %1"_s.arg(name));
    }
    if (!positional.isEmpty()) {
        call.day = dayArgument(positional.constFirst(), u"DAY"_s);
    }
    // Refuses any option that some other command takes but this one does not, naming the commands
    // it belongs to. Options that no command lists are not checked here.
    for (const QString& option : commandOptions()) {
        if (parser.isSet(option) && !entry->options.contains(option)) {
            usage(u"--%1 belongs to %2"_s.arg(option, owners(option)));
        }
    }
}

// The option's whole number, when it is given, from low to high.
void readNumber(const QCommandLineParser& parser, const QString& option, int low, int high, int& into)
{
    // Leaves into untouched when the option is absent, so the Invocation's default stands.
    if (!parser.isSet(option)) {
        return;
    }
    bool ok = false;
    // toInt fails on "3x" or an empty value, and a number out of range fails too: "--connections
    // 5" gives "wants a whole number from 1 to 4".
    const int n = parser.value(option).toInt(&ok);
    if (!ok || n < low || n > high) {
        usage(u"--%1 wants a whole number from %2 to %3"_s.arg(option).arg(low).arg(high));
    }
    into = n;
}

void readCommandOptions(const QCommandLineParser& parser, Invocation& call)
{
    // Switches are plain presence flags; a switch a command does not take was already refused by
    // readCommand.
    call.skipExisting = parser.isSet(u"skip-existing"_s);
    if (parser.isSet(u"since"_s)) {
        call.since = dayArgument(parser.value(u"since"_s), u"--since"_s);
        // DAY and --since are two ways of picking days, so giving both is refused rather than
        // letting one win.
        if (!call.day.isEmpty()) {
            usage(u"give either DAY or --since, not both"_s);
        }
    }
    if (parser.isSet(u"days"_s)) {
        // Stored only when given, so call.days keeps its default otherwise; the range 1 to 365
        // matches what clearDays demands of the settings' "Clear".
        int days = 0;
        readNumber(parser, u"days"_s, 1, 365, days);
        call.days = days;
    }
    call.dryRun = parser.isSet(u"dry-run"_s);
    call.verify = parser.isSet(u"verify"_s);
    call.verifyFiles = parser.isSet(u"verify-files"_s);
    call.noWait = parser.isSet(u"no-wait"_s);
    if (parser.isSet(u"snapshots"_s)) {
        const QString which = parser.value(u"snapshots"_s);
        // The match is exact and case-sensitive, so "Videos" is refused.
        static const QMap<QString, DayMedia> media = {{u"videos"_s, DayMedia::Videos},
                                                      {u"snapshots"_s, DayMedia::Snapshots},
                                                      {u"both"_s, DayMedia::Both}};
        if (!media.contains(which)) {
            usage(u"--snapshots takes videos, snapshots or both, not \"%1\""_s.arg(which));
        }
        call.media = media.value(which);
    }
    readNumber(parser, u"retries"_s, 0, 100, call.retries);
    readNumber(parser, u"connections"_s, 1, 4, call.connections);
    if (parser.isSet(u"keep-free"_s)) {
        const QString text = parser.value(u"keep-free"_s);
        // parseByteSize returns nothing for text it cannot read; the message quotes what was
        // given.
        const std::optional<qint64> size = parseByteSize(text);
        if (!size) {
            usage(u"--keep-free wants a size: bytes, or a whole number with K, M or G (\"%1\")"_s.arg(text));
        }
        call.keepFree = *size;
    }
}

// "YYYY-MM-DD HH:MM", with seconds or a T between date and time as well; the camera's local time.
QDateTime timeArgument(const QCommandLineParser& parser, const QString& option)
{
    // Four-digit year, two-digit fields, a space or T between date and time, and optional seconds.
    // The regex checks only the shape; QDate and QTime then refuse values such as month 13, day 31
    // of a 30-day month or hour 24.
    static const QRegularExpression pattern(
        u"^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?$"_s);
    const QString text = parser.value(option);
    const QRegularExpressionMatch m = pattern.match(text);
    // When the optional seconds group is absent it captures an empty string, which toInt turns
    // into 0, so "HH:MM" means HH:MM:00.
    const auto part = [&](int i) { return m.captured(i).toInt(); };
    // With no match both stay invalid, so text of the wrong shape and impossible values lead to
    // the same message.
    const QDate date = m.hasMatch() ? QDate(part(1), part(2), part(3)) : QDate();
    const QTime time = m.hasMatch() ? QTime(part(4), part(5), part(6)) : QTime();
    if (!date.isValid() || !time.isValid()) {
        usage(u"--%1 \"%2\" is not a time (YYYY-MM-DD HH:MM[:SS])"_s.arg(option, text));
    }
    return cameraTime(date, time);
}

void readWindow(const QCommandLineParser& parser, Invocation& call)
{
    // The two options are accepted only together; either one alone is refused.
    const bool from = parser.isSet(u"from"_s);
    const bool to = parser.isSet(u"to"_s);
    if (!from && !to) {
        return;
    }
    if (from != to) {
        usage(from ? u"--from wants --to as well"_s : u"--to wants --from as well"_s);
    }
    if (!call.day.isEmpty()) {
        usage(u"give either DAY or --from and --to, not both"_s);
    }
    const TimeWindow window{timeArgument(parser, u"from"_s), timeArgument(parser, u"to"_s)};
    // Equal times are refused as well, so an accepted window always spans some time.
    if (window.to <= window.from) {
        usage(u"--to must be later than --from"_s);
    }
    call.window = window;
}

// export: the file to write, and which camera of --cameras it is of.
void readExport(const QCommandLineParser& parser, Invocation& call)
{
    // --camera is checked for any command that accepts it, but the window, output and camera
    // requirements below apply only to export.
    call.savedOnly = parser.isSet(u"saved-only"_s);
    if (parser.isSet(u"camera"_s)) {
        call.camera = parser.value(u"camera"_s);
        if (!parser.isSet(u"cameras"_s)) {
            usage(u"--camera goes with --cameras: it names one of its settings files"_s);
        }
        // The name must be one plain file name inside the cameras folder: no slash, and no leading
        // dot, which also refuses ".." and hidden files.
        if (call.camera.isEmpty() || call.camera.contains(u'/') || call.camera.startsWith(u'.')) {
            usage(u"--camera wants the name of a settings file of --cameras, without \".ini\""_s);
        }
    }
    if (call.command != Command::Export) {
        return;
    }
    // call.window was set by readWindow, which runs earlier; export cannot join recordings without
    // one.
    if (!call.window) {
        usage(u"export wants --from and --to"_s);
    }
    call.output = parser.value(u"output"_s);
    if (call.output.isEmpty()) {
        usage(u"export wants -o FILE"_s);
    }
    // containerOfName picks the kind of video from the file's ending; a name that ends in neither
    // .mp4 nor .mkv is refused before any work.
    if (!containerOfName(call.output)) {
        usage(u"-o %1: the name must end in .mp4 or .mkv, the kind of video to write"_s.arg(call.output));
    }
    // call.camerasFolder was set by readOverrides, which runs before this.
    if (!call.camerasFolder.isEmpty() && call.camera.isEmpty()) {
        usage(u"export with --cameras wants --camera NAME: one video is of one camera"_s);
    }
}

// The values that replace the settings', and where the settings come from.
void readOverrides(const QCommandLineParser& parser, Invocation& call)
{
    // parser.value gives an empty string when the option is absent, so an empty field means "not
    // given". An option given with an empty value is refused instead of being taken as absent.
    const auto file = [&](const QString& option, QString& into) {
        into = parser.value(option);
        if (parser.isSet(option) && into.isEmpty()) {
            usage(u"--%1 wants a %2"_s.arg(option, option == u"cameras" ? u"folder"_s : u"file"_s));
        }
    };
    file(u"settings"_s, call.settingsFile);
    file(u"password-file"_s, call.passwordFile);
    file(u"cameras"_s, call.camerasFolder);
    file(u"metrics"_s, call.metricsFile);
    // Each camera's settings are its own: one address or folder for all would make them one camera.
    for (const QString& option : {u"settings"_s, u"url"_s, u"dir"_s}) {
        if (parser.isSet(u"cameras"_s) && parser.isSet(option)) {
            usage(u"--cameras and --%1 do not go together: each camera has its own settings file"_s.arg(
                option));
        }
    }
    // Unlike file, this leaves the optional empty when the option is absent and keeps an empty
    // value when one is given, so "--user \"\"" overrides the settings' name with an empty one.
    const auto value = [&](const QString& option, std::optional<QString>& into) {
        if (parser.isSet(option)) {
            into = parser.value(option);
        }
    };
    value(u"url"_s, call.url);
    value(u"user"_s, call.user);
    value(u"dir"_s, call.directory);
    value(u"cacert"_s, call.caCert);
    // An empty certificate path is the one override of these that is refused.
    if (call.caCert && call.caCert->isEmpty()) {
        usage(u"--cacert wants a file"_s);
    }
    if (parser.isSet(u"parallel"_s)) {
        if (!parser.isSet(u"cameras"_s)) {
            usage(u"--parallel goes with --cameras: it is the number of cameras run at once"_s);
        }
        // No upper bound: more than there are cameras runs them all at once.
        bool ok = false;
        // The lower bound of 1 is the only limit; "0", "-2" or "four" fail with the value quoted.
        const int n = parser.value(u"parallel"_s).toInt(&ok);
        if (!ok || n < 1) {
            usage(u"--parallel wants a whole number of cameras, 1 or more (\"%1\")"_s.arg(
                parser.value(u"parallel"_s)));
        }
        call.parallel = n;
    }
}
} // namespace

Invocation parseArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    // A single dash with a word, such as "-settings", is read as the long option, so both
    // spellings work.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{u"h"_s, u"help"_s}));
    for (const OptionRow& row : optionTable()) {
        // -o, as other programs that write one file name it.
        const QStringList names =
            row.name == u"output" ? QStringList{u"o"_s, row.name} : QStringList{row.name};
        parser.addOption(QCommandLineOption(names, {}, row.valueName));
    }
    // Fails on an option that is not registered or on an option missing its value; the parser's
    // own text becomes the usage reason.
    if (!parser.parse(arguments)) {
        usage(parser.errorText());
    }

    Invocation call;
    // Help and version return before any other check, so "--help" with a bad or missing command
    // still shows the help. An unknown option has already failed the parse above.
    if (parser.isSet(u"help"_s)) {
        call.command = Command::Help;
        return call;
    }
    if (parser.isSet(u"version"_s)) {
        call.command = Command::Version;
        return call;
    }
    // The readers run in this order because later ones check fields that earlier ones fill in;
    // moving readExport before readOverrides, for example, would skip the cameras check.
    requireOnce(parser);
    readCommand(parser, call);
    readCommandOptions(parser, call);
    readWindow(parser, call);
    readOverrides(parser, call);
    readExport(parser, call);
    return call;
}

// Built once; each status appears in the help text in this order, and its meaning is one long
// sentence for exitStatusList to wrap.
const QList<std::pair<int, QString>>& exitStatuses()
{
    static const QList<std::pair<int, QString>> list = {
        {ExitOk, u"everything was saved, or there was nothing to do"_s},
        {ExitFailed,
         u"some files, a day's index or the card's listing could not be fetched (the others were "
         u"saved); the camera answered with a listing or an index that cannot be read (a page in "
         u"its place, a name holding a control character); clear could not remove a day folder or note what "
         u"it removed; verify or "
         u"--verify-files found a file not whole, or verify found no such day folder; export left out a "
         u"recording it could not read, found nothing to join in its window or could not write the "
         u"video; the metrics file could not be written; or the run was stopped (Ctrl-C, SIGTERM)"_s},
        {ExitUsage,
         u"bad usage, or settings that cannot be used (an unreadable or oversized settings or "
         u"password file, a file that is not a settings file, a switch that is neither on nor off, "
         u"an empty password file, a password the keyring was to give and did not, no camera "
         u"address, a download folder that does not exist, names a file or cannot be locked, a "
         u"\"Clear\" that clear would use and that is not a whole number from 1 to 365, an export "
         u"file that exists or whose container cannot hold the recordings)"_s},
        {ExitUnreachable, u"the camera cannot be reached, or it refuses the login"_s},
        {ExitBusy, u"another run holds the download folder, and --no-wait was given"_s},
    };
    return list;
}

namespace {

// Each status and its meaning, the meaning wrapped below the status.
QString exitStatusList()
{
    // Greedy word wrap to 80 columns. Each status starts as "  N  " and continuation lines start
    // with five spaces.
    constexpr qsizetype Width = 80;
    const QString indent(5, u' ');
    QString text;
    for (const auto& [status, meaning] : exitStatuses()) {
        QString line = u"  %1  "_s.arg(status);
        for (const QString& word : meaning.split(u' ')) {
            // A word that would pass the width starts a new line, unless the line holds no more
            // than the indent. A word longer than the width therefore stays on a line of its own
            // and is not broken again.
            if (line.size() + 1 + word.size() > Width && line.size() > indent.size()) {
                text += line + u'\n';
                line = indent;
            } else if (!line.endsWith(u' ')) {
                line += u' ';
            }
            line += word;
        }
        text += line + u'\n';
    }
    return text;
}

} // namespace

QString helpText()
{
    // The fixed text is raw string literals. The command list and the exit statuses are generated
    // from commandTable and exitStatuses, so help stays in step with what readCommand accepts and
    // with the statuses listed.
    return uR"(Usage: camsd-cli [OPTIONS] COMMAND [ARGUMENTS]

Saves the recordings of the camera's SD card without the window: for cron, systemd
timers or a NAS. It uses the window's settings, so one set of settings serves both.

Commands:
)"_s + commandList() +
           uR"(
One run at a time: save, sync, verify and clear (not clear --dry-run) hold a
lock on FOLDER, the hidden file ".camsd-lock" in it, until they end. A run that
finds it held waits for the other to finish and says so once.

Options:
  --settings FILE       Read the settings from FILE instead of the window's file.
  --cameras FOLDER      Run the command for every camera: each FOLDER/NAME.ini is
                        the settings file of camera NAME, started in name order,
                        up to --parallel of them at once, each with its own
                        connections, lock, retries and metrics. Every line of
                        output begins with "NAME: "; the lines of cameras at once
                        come as they happen, each whole. A camera that is down or
                        refuses the login does not stop the others; the exit
                        status is the highest of them. Not with --settings, --url
                        or --dir.
  --parallel N          With --cameras: run up to N cameras at once (1 or more;
                        default 4); 1 runs them one after the other.
  --url ADDRESS         The camera's address (host or IP, optional :port, and
                        http:// or https://) instead of the settings' "URL".
                        Without either, nothing is contacted.
  --user NAME           The camera's user name instead of the settings' "UserName".
  --password-file FILE  Take the password from the first line of FILE instead of
                        the settings' "Version". There is no option that takes the
                        password itself: it would show in the list of processes.
                        Without it, when the window keeps the password in the
                        desktop's keyring ("Keyring=1", no "Version"), it is read
                        from there: by the same user, in a session with the
                        keyring, within 60 s.
  --dir FOLDER          The download folder instead of the settings' "Directory".
                        It must exist.
  --cacert FILE         For an https:// address: also trust the certificates in
                        FILE (PEM), such as the camera's own self-signed one,
                        instead of the settings' "CACert". Without it the
                        camera's certificate must be vouched for by the system's
                        authorities, or its key be the one the window was told to
                        trust ("PinnedKey").
  --snapshots WHICH     list, save, sync: what of a day: "videos" (the recordings
                        its index file names; the default), "snapshots" (the
                        pictures in its picture folders, images000 and so on, as
                        the card's listing pages name them) or "both". Snapshots
                        are saved into the day folder beside the videos, with the
                        same record, resume, lock, time window and metrics.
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
  --verify-files        save, sync: check the structure of every file the run
                        saved, as verify does; one that is not whole is named, set
                        aside and counted as failed, and the next run fetches it
                        again. One with the same bytes as a copy set aside before
                        is damaged on the camera: it is removed, counted apart
                        (", damaged on the camera D"), and left on the camera
                        until the camera's size or version of it changes.
  --no-wait             save, sync, verify, clear: when another run holds
                        FOLDER, end at once with exit status 4 instead of
                        waiting for it.
  --metrics FILE        save, sync: at the end, write the run into FILE for a
                        metrics collector that reads text files: per camera the
                        time of the last run and of the last run that saved
                        everything, and the files saved and failed and the bytes
                        saved by the run, labelled camera="NAME" (NAME as with
                        --cameras, else "camera"). Other cameras' lines in FILE
                        are kept. FILE is replaced whole; its folder must exist.
  -o, --output FILE     export: the video file to write, FILE.mp4 or FILE.mkv. Its
                        folder must exist; FILE itself must not.
  --saved-only          export: join only the recordings saved already; the
                        camera is not asked.
  --camera NAME         export with --cameras: the camera whose recordings to
                        join, the settings file FOLDER/NAME.ini.
  -h, --help            Show this text.
  --version             Show the version.

Settings:
  Without --settings, camsd-cli reads the window's settings file: camsd.ini
  beside the executables when one lies there (a portable folder), else
  $XDG_CONFIG_HOME/camsd/camsd.ini (~/.config/camsd/camsd.ini). A missing file
  gives the window's defaults, which hold no camera address. The options above replace single values; nothing
  is ever written to the settings file.

Progress:
  On a terminal, save and sync redraw one progress line on stderr (file n of m,
  name, bytes, rate, time left); otherwise they print none.

Exit status:
)"_s + exitStatusList() +
           uR"(
Environment:
  CAMSD_TODAY=yyyymmdd  A testing aid: takes that day as today.
)"_s;
}

} // namespace camsd::cli
