/*
 * Turns fakecam's command-line words into an Options value and rejects bad input by throwing
 * std::invalid_argument with a message naming the option, which main prints above Usage.
 * parseOptions walks the words once, taking a value for each option that needs one. Fault options
 * go through fault, which splits off PATH, value, an @K count and a trailing '*' prefix mark,
 * while plain numbers go through number, bounded and positive. Rules that tie several options
 * together are checked only after the whole list is read, and skipped when --help is seen.
 * Fault::matches later compares a fault's stored path with a request path.
 */
#include "options.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace camsd::fakecam {

// Printed by main for --help and after every parse error; it should list the options and limits
// parseOptions enforces.
const char* const Usage =
    "usage: fakecam [--root DIR | --demo DIR] [--port N] [--user U --password P] [--digest]\n"
    "               [--log FILE] [--status PATH=CODE]... [--cut PATH=BYTES]... [--stall PATH=BYTES]...\n"
    "               [--slow PATH=BYTES_PER_S]... [--reset PATH=BYTES]... [--gzip PATH]...\n"
    "               [--range-lie PATH=start|total|none]... [--refuse-range PATH]... [--ignore-if-range]\n"
    "               [--long-length PATH=N]... [--chunked-reset PATH=BYTES]...\n"
    "               [--endless-error PATH=CODE]... [--date \"YYYY-MM-DD HH:MM:SS\"]\n"
    "               [--retry-after S] [--no-range] [--cut-every BYTES] [--latency MS]\n"
    "               [--head-hang] [--head-trickle MS] [--max-connections N]\n"
    "               [--hold-beyond N] [--head-status CODE] [--head-no-length]\n"
    "               [--listing-style camera|relative|single|unquoted|noslash|xml|json]\n"
    "               [--listing-no-date]\n"
    "Serves the card DIR (DIR/<yyyymmdd>/record000/*.avi, images000/*.jpg) below /sd/ on 127.0.0.1.\n"
    "--demo DIR fills DIR with a demo card first (login admin/admin unless --user is given).\n"
    "Recordings and day indexes carry a strong ETag and Last-Modified and answer one Range\n"
    "(If-Range honoured); --no-range ignores Range (always 200).\n"
    "Faults, for the request paths they name:\n"
    "  --status  answer CODE          --cut    close the connection at byte BYTES of the file\n"
    "  --stall   send nothing after   --reset  reset the connection at byte BYTES\n"
    "            byte BYTES           --slow   send BYTES_PER_S bytes a second\n"
    "  --gzip    send the body gzip-compressed with Content-Encoding: gzip, unasked\n"
    "  --range-lie     a 206 whose Content-Range starts one byte after the first byte sent (start),\n"
    "                  names a total one byte larger than the file (total), or is missing (none);\n"
    "                  the body is the range asked for. Only where a range is served.\n"
    "  --refuse-range  answer 416 (Content-Range: bytes */SIZE) to every request with a Range\n"
    "  --long-length   announce a Content-Length N bytes longer than the body, send the body, close\n"
    "  --chunked-reset send the body chunked, from byte 0 whatever the Range (200), and reset the\n"
    "                  connection at byte BYTES (a whole chunked body when BYTES reaches its end)\n"
    "  --endless-error answer CODE (300-599) with a chunked body that never ends, as fast as the\n"
    "                  client reads, until the client hangs up or fakecam stops\n"
    "A fault PATH ending in '*' matches every request path that begins with it. A fault value (or\n"
    "the PATH of --gzip and --refuse-range) followed by @K hits only the first K requests of each\n"
    "path: --status PATH=503@2.\n"
    "The faults of the body (all but --status) leave HEAD requests alone and do not count them;\n"
    "--range-lie counts only the requests served a range, --refuse-range those that carry one.\n"
    "--ignore-if-range  serves the range even when If-Range names another version\n"
    "--date TIME        every answer carries this Date (UTC) instead of the current time\n"
    "--retry-after S    every --status answer carries Retry-After: S\n"
    "--cut-every BYTES  every response closes its connection after BYTES body bytes\n"
    "--latency MS       waits MS before every response\n"
    "--head-hang        never answers HEAD (holds it until the client hangs up or fakecam stops)\n"
    "--head-trickle MS  answers HEAD a byte at a time, one every MS, then closes the connection\n"
    "--max-connections N  closes the connections beyond N open at once without an answer\n"
    "--hold-beyond N    takes the connections beyond N open at once and answers each only when\n"
    "                   one of the N ends, as a camera that serves one connection at a time\n"
    "--head-status CODE answers every HEAD with CODE (GET is served as usual)\n"
    "--head-no-length   answers HEAD without a Content-Length, then closes the connection\n"
    "--listing-style S  how every folder listing links what it holds, e.g. the day D in /sd/:\n"
    "                   camera href=\"/sd/D/\" (default), relative href=\"D/\", single href='D/',\n"
    "                   unquoted href=D/, noslash href=\"D\"; or no page but a web server's listing\n"
    "                   in xml (<directory>D</directory>) or json ({\"name\":\"D\", "
    "\"type\":\"directory\"})\n"
    "--listing-no-date  folder listings carry no Date header, as a CGI listing of a small server\n"
    "The --log FILE gets a line \"METHOD TARGET STATUS CLIENTPORT\" as each request arrives (status 0:\n"
    "closed unanswered) and \"sent BYTES TARGET CLIENTPORT\" with the body bytes served when it ends.\n";

namespace {

LinkStyle listingStyle(std::string_view text)
{
    // The words --listing-style takes, compared exactly and case-sensitively; any other word
    // throws.
    static constexpr std::pair<std::string_view, LinkStyle> Styles[] = {
        {"camera", LinkStyle::Camera},     {"relative", LinkStyle::Relative}, {"single", LinkStyle::Single},
        {"unquoted", LinkStyle::Unquoted}, {"noslash", LinkStyle::NoSlash},   {"xml", LinkStyle::Xml},
        {"json", LinkStyle::Json},
    };
    for (const auto& [name, style] : Styles) {
        if (text == name) {
            return style;
        }
    }
    throw std::invalid_argument(
        "--listing-style takes camera, relative, single, unquoted, noslash, xml or json");
}

std::uint64_t number(std::string_view text, std::string_view option)
{
    // Only plain decimal digits filling the whole text pass: from_chars refuses an empty text, a
    // sign and values beyond 64 bits, and ptr != end refuses trailing text, so "12x" and "-3" both
    // throw.
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        throw std::invalid_argument(std::string(option) + ": not a number: " + std::string(text));
    }
    return value;
}

// "...@K": the count K, taken off text.
std::uint64_t times(std::string_view& text, std::string_view option)
{
    // The last '@' splits: "503@2" leaves text "503" and returns 2. No '@' returns 0, meaning no
    // @K; "503@" or "503@0" throws with text unchanged.
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos) {
        return 0;
    }
    const std::uint64_t k = number(text.substr(at + 1), option);
    if (k == 0) {
        throw std::invalid_argument(std::string(option) + ": @K needs K above 0");
    }
    text = text.substr(0, at);
    return k;
}

// Maps the three --range-lie words onto the Fault::Lie constants stored in Fault::value.
std::uint64_t rangeLie(std::string_view text, std::string_view option)
{
    if (text == "start") {
        return Fault::LieStart;
    }
    if (text == "total") {
        return Fault::LieTotal;
    }
    if (text == "none") {
        return Fault::LieNone;
    }
    throw std::invalid_argument(std::string(option) +
                                ": not one of start, total, none: " + std::string(text));
}

Fault fault(Fault::Kind kind, std::string_view option, std::string_view text)
{
    Fault f;
    f.kind = kind;
    // For --gzip and --refuse-range the whole text is the PATH, so eq is set to its length and no
    // '=' is looked for.
    const bool valued = kind != Fault::Kind::Gzip && kind != Fault::Kind::RefuseRange;
    // The last '=' splits, so a path may contain '=' itself: "/a=b=5" gives path "/a=b" and value
    // 5.
    const std::size_t eq = valued ? text.rfind('=') : text.size();
    // The order of these tests keeps text[0] from being read on an empty text: a valued text with
    // no '=' gives npos, and an empty text of the other two kinds gives eq 0.
    if (eq == std::string_view::npos || eq == 0 || text[0] != '/') {
        const char* const wanted = !valued ? " wants a PATH starting with '/'"
                                   : kind == Fault::Kind::RangeLie
                                       ? " wants PATH=start|total|none with PATH starting with '/'"
                                       : " wants PATH=NUMBER with PATH starting with '/'";
        throw std::invalid_argument(std::string(option) + wanted);
    }
    // For valued kinds @K comes off the value ("/x=503@2"); for --gzip and --refuse-range it comes
    // off the PATH itself ("/x@2").
    std::string_view rest = valued ? text.substr(eq + 1) : text;
    f.times = times(rest, option);
    f.path = valued ? text.substr(0, eq) : rest;
    if (f.path.ends_with('*')) {
        f.path.pop_back();
        f.prefix = true;
    }
    if (kind == Fault::Kind::RangeLie) {
        f.value = rangeLie(rest, option);
    } else if (valued) {
        f.value = number(rest, option);
    }
    // Per-kind limits; --cut, --stall, --reset and --chunked-reset take any byte count, 0
    // included.
    if (kind == Fault::Kind::Status && (f.value < 100 || f.value > 599)) {
        throw std::invalid_argument(std::string(option) + ": not an HTTP status: " + std::to_string(f.value));
    }
    if (kind == Fault::Kind::EndlessError && (f.value < 300 || f.value > 599)) {
        throw std::invalid_argument(std::string(option) +
                                    ": not a status from 300 to 599: " + std::to_string(f.value));
    }
    if (kind == Fault::Kind::Slow && f.value == 0) {
        throw std::invalid_argument(std::string(option) + ": the rate must be above 0");
    }
    if (kind == Fault::Kind::LongLength && f.value == 0) {
        throw std::invalid_argument(std::string(option) + ": must be above 0");
    }
    return f;
}

// "YYYY-MM-DD HH:MM:SS", UTC.
std::int64_t dateTime(const std::string& text, std::string_view option)
{
    std::tm tm{};
    int fields[6] = {};
    // separators[i] is the character after field i: '-' after year and month, ' ' after the day,
    // ':' after hour and minute.
    const char separators[] = "-- ::";
    // 19 is 4 + 5 * 2 digits plus 5 separators; with this length check every read below stays
    // inside text.
    bool ok = text.size() == 19;
    for (std::size_t i = 0, at = 0; ok && i < 6; ++i) {
        const std::size_t width = i == 0 ? 4 : 2;
        const char* first = text.data() + at;
        const auto [ptr, ec] = std::from_chars(first, first + width, fields[i]);
        // from_chars into an int would take a leading '-', so a field such as "-1" is refused by
        // demanding a digit first; ptr must land exactly on the field's end.
        ok = ec == std::errc() && ptr == first + width && std::isdigit(static_cast<unsigned char>(*first));
        at += width;
        if (ok && i < 5) {
            ok = text[at] == separators[i];
            ++at;
        }
    }
    if (ok) {
        tm.tm_year = fields[0] - 1900;
        tm.tm_mon = fields[1] - 1;
        tm.tm_mday = fields[2];
        tm.tm_hour = fields[3];
        tm.tm_min = fields[4];
        tm.tm_sec = fields[5];
    }
    // Keeps the fields as typed, because timegm normalises tm in place.
    const std::tm asked = tm;
    // timegm runs only on well-formed text; an hour of 24 or a second of 60 comes back moved to
    // the next day or minute and is refused below, and years before 1970 are refused outright.
    const std::time_t t = ok ? ::timegm(&tm) : -1;
    // timegm moves 31 April to 1 May: a date that does not come back unchanged does not exist.
    if (!ok || fields[0] < 1970 || tm.tm_year != asked.tm_year || tm.tm_mon != asked.tm_mon ||
        tm.tm_mday != asked.tm_mday || tm.tm_hour != asked.tm_hour || tm.tm_min != asked.tm_min ||
        tm.tm_sec != asked.tm_sec) {
        throw std::invalid_argument(std::string(option) +
                                    ": not a time \"YYYY-MM-DD HH:MM:SS\" from 1970 on: " + text);
    }
    return static_cast<std::int64_t>(t);
}

// Applied after number or bounded for the options where 0 makes no sense.
std::uint64_t positive(std::uint64_t n, std::string_view option)
{
    if (n == 0) {
        throw std::invalid_argument(std::string(option) + ": must be above 0");
    }
    return n;
}

// Caps a number at most; --latency and --head-trickle pass 600000 ms, ten minutes.
std::uint64_t bounded(std::string_view text, std::string_view option, std::uint64_t most)
{
    const std::uint64_t n = number(text, option);
    if (n > most) {
        throw std::invalid_argument(std::string(option) + ": at most " + std::to_string(most));
    }
    return n;
}

} // namespace

bool Fault::matches(std::string_view requestPath) const
{
    // With prefix set, the stored path, its '*' already removed, only has to begin the request
    // path: "/sd/2" matches "/sd/20" and any other path starting that way.
    return prefix ? requestPath.starts_with(path) : requestPath == path;
}

Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    // Kept apart from the password value, so the demo default never replaces a password that was
    // given, even an empty one.
    bool passwordGiven = false;
    // A scalar option given twice keeps its last value; fault options pile up in o.faults in
    // command-line order.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // value consumes the next word by advancing i, so that word is never read as an option
        // even if it starts with "--"; an option that needs a value but comes last throws.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw std::invalid_argument(a + " needs a value");
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--root") {
            o.root = value();
        } else if (a == "--demo") {
            o.demo = value();
        } else if (a == "--port") {
            // Port 0 passes this check; only values above 65535 are refused.
            const std::uint64_t port = number(value(), a);
            if (port > 65535) {
                throw std::invalid_argument("--port: out of range");
            }
            o.port = static_cast<int>(port);
        } else if (a == "--user") {
            o.user = value();
        } else if (a == "--password") {
            o.password = value();
            passwordGiven = true;
        } else if (a == "--digest") {
            o.digest = true;
        } else if (a == "--log") {
            o.log = value();
        } else if (a == "--status") {
            o.faults.push_back(fault(Fault::Kind::Status, a, value()));
        } else if (a == "--cut") {
            o.faults.push_back(fault(Fault::Kind::Cut, a, value()));
        } else if (a == "--stall") {
            o.faults.push_back(fault(Fault::Kind::Stall, a, value()));
        } else if (a == "--slow") {
            o.faults.push_back(fault(Fault::Kind::Slow, a, value()));
        } else if (a == "--reset") {
            o.faults.push_back(fault(Fault::Kind::Reset, a, value()));
        } else if (a == "--gzip") {
            o.faults.push_back(fault(Fault::Kind::Gzip, a, value()));
        } else if (a == "--range-lie") {
            o.faults.push_back(fault(Fault::Kind::RangeLie, a, value()));
        } else if (a == "--refuse-range") {
            o.faults.push_back(fault(Fault::Kind::RefuseRange, a, value()));
        } else if (a == "--long-length") {
            o.faults.push_back(fault(Fault::Kind::LongLength, a, value()));
        } else if (a == "--chunked-reset") {
            o.faults.push_back(fault(Fault::Kind::ChunkedReset, a, value()));
        } else if (a == "--endless-error") {
            o.faults.push_back(fault(Fault::Kind::EndlessError, a, value()));
        } else if (a == "--ignore-if-range") {
            o.ignoreIfRange = true;
        } else if (a == "--date") {
            o.date = dateTime(value(), a);
        } else if (a == "--retry-after") {
            o.retryAfter = number(value(), a);
        } else if (a == "--no-range") {
            o.noRange = true;
        } else if (a == "--cut-every") {
            o.cutEvery = positive(number(value(), a), a);
        } else if (a == "--latency") {
            o.latencyMs = bounded(value(), a, 600000);
        } else if (a == "--head-hang") {
            o.headHang = true;
        } else if (a == "--head-trickle") {
            // bounded first, then positive: 1 to 600000 ms.
            o.headTrickleMs = positive(bounded(value(), a, 600000), a);
        } else if (a == "--max-connections") {
            o.maxConnections = positive(number(value(), a), a);
        } else if (a == "--hold-beyond") {
            o.holdBeyond = positive(number(value(), a), a);
        } else if (a == "--head-status") {
            // HEAD statuses run from 200 to 599, narrower than the 100 to 599 of --status.
            const std::uint64_t code = number(value(), a);
            if (code < 200 || code > 599) {
                throw std::invalid_argument("--head-status: a status from 200 to 599");
            }
            o.headStatus = static_cast<int>(code);
        } else if (a == "--head-no-length") {
            o.headNoLength = true;
        } else if (a == "--listing-style") {
            o.listingStyle = listingStyle(value());
        } else if (a == "--listing-no-date") {
            o.listingNoDate = true;
        } else {
            throw std::invalid_argument("unknown argument: " + a);
        }
    }
    // --help skips every rule below, so "--help" alone succeeds without a folder; unknown words
    // seen before it have already thrown.
    if (o.help) {
        return o;
    }
    // True when both folders or neither are given; exactly one is needed.
    if (o.root.empty() == o.demo.empty()) {
        throw std::invalid_argument("give one of --root DIR and --demo DIR");
    }
    // admin/admin applies only without --user; with --user the password is whatever --password
    // set, or what Options holds by default.
    if (!o.demo.empty() && !o.user) {
        o.user = "admin";
        if (!passwordGiven) {
            o.password = "admin";
        }
    }
    // At most one of the three HEAD behaviours; headTrickleMs counts as chosen when above 0, which
    // positive ensures whenever --head-trickle is given.
    if (int(o.headHang) + int(o.headTrickleMs > 0) + int(o.headNoLength) > 1) {
        throw std::invalid_argument("give one of --head-hang, --head-trickle and --head-no-length");
    }
    // Both limit open connections, one by closing extra ones and one by holding them, so only one
    // may be given.
    if (o.maxConnections > 0 && o.holdBeyond > 0) {
        throw std::invalid_argument("give one of --max-connections and --hold-beyond");
    }
    // Checked after the demo default, so --demo with --password or --digest but no --user passes
    // with user admin.
    if ((passwordGiven || o.digest) && !o.user) {
        throw std::invalid_argument("--password and --digest need --user");
    }
    return o;
}

} // namespace camsd::fakecam
