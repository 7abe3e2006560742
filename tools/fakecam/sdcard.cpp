/*
 * Maps request paths under "/sd" onto a card folder on disk and renders what is served for them:
 * folder listings, as an HTML page in one of several link styles or as an XML or JSON listing, and
 * a made-up day index of fixed-size records. SdCard::resolve turns a decoded path into a Resolved
 * naming a folder, a file or a day index, and listingPage and dayIndex then read the folder that
 * Resolved names. Every entry reached, links included, is checked with inside against the
 * canonical root taken at construction, so paths and entries that lead out of the card are
 * dropped. A day folder with no recdata.db of its own gets one listed and served, built from the
 * .avi names in its record000 folder.
 */
#include "sdcard.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <vector>

namespace camsd::fakecam {

namespace fs = std::filesystem;

namespace {

// Every day index record is this long; the first HeadSize bytes hold the 14-character start and
// the four-digit length, and the rest hold the server path padded with zero bytes.
constexpr std::size_t RecordSize = 144;
constexpr std::size_t HeadSize = 18;

// Percent-encodes every byte except ASCII letters, digits and '-', '.', '_', '~', '/', so slashes
// still separate the path; any other byte becomes '%' and two uppercase hex digits, e.g. a space
// gives "%20".
std::string hrefEncode(std::string_view path)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Taken as unsigned so that bytes above 0x7F index Hex by their high and low four bits
        // instead of shifting in sign bits.
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += Hex[u >> 4];
            out += Hex[u & 15];
        }
    }
    return out;
}

// Escapes '&', '<', '>' and '"' for use as text or inside a double-quoted attribute; every other
// byte, non-ASCII ones included, is copied as it is.
std::string htmlEscape(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A Camera-style line: the href encoded, the text escaped, and a <br> after it so each link sits
// on its own line of the page.
std::string link(std::string_view href, std::string_view text)
{
    return "<a href=\"" + hrefEncode(href) + "\">" + htmlEscape(text) + "</a><br>";
}

// A link of a folder listing in the form of style; relative forms are relative to the folder, whose
// server path is folderUrl.
std::string folderLink(LinkStyle style, const std::string& folderUrl, const std::string& name, bool directory)
{
    // Folders show a trailing "/" in their text as well as in their href, except in the NoSlash
    // style, which drops it from both.
    const std::string text = htmlEscape(name + (directory ? "/" : ""));
    const std::string relative = hrefEncode(name) + (directory ? "/" : "");
    // For example a folder "a b" listed in "/sd/" gets href "/sd/a%20b/" as Camera, "a%20b/" as
    // Relative, Single and Unquoted with their own quoting, and "a%20b" as NoSlash.
    switch (style) {
    case LinkStyle::Camera:
        return link(folderUrl + name + (directory ? "/" : ""), name + (directory ? "/" : ""));
    case LinkStyle::Relative:
        return "<a href=\"" + relative + "\">" + text + "</a><br>";
    case LinkStyle::Single:
        return "<a href='" + relative + "'>" + text + "</a><br>";
    case LinkStyle::Unquoted:
        return "<a href=" + relative + ">" + text + "</a><br>";
    case LinkStyle::NoSlash:
        return "<a href=\"" + hrefEncode(name) + "\">" + htmlEscape(name) + "</a><br>";
    // XML and JSON listings are built whole by structuredListing, so these styles have no link
    // line and get an empty string.
    case LinkStyle::Xml:
    case LinkStyle::Json:
        break;
    }
    return {};
}

// As the web server's JSON listing writes a name: '"' and '\\' escaped, control characters as
// \u00XX, other bytes as they are.
std::string jsonEscape(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += Hex[u >> 4];
            out += Hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The listing as the web server writes it in XML (names escaped as in HTML, control characters
// raw) or JSON, one entry a line; a made-up mtime, as the names are what a reader takes.
std::string structuredListing(LinkStyle style, const std::vector<std::pair<std::string, bool>>& entries)
{
    // XML wraps the entries in a <list> element and JSON in an array; the JSON comma follows every
    // entry but the last, so with two entries only the first line ends in ",".
    const bool xml = style == LinkStyle::Xml;
    std::string out = xml ? "<?xml version=\"1.0\"?>\r\n<list>\r\n" : "[\r\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, directory] = entries[i];
        // Every file is given size 1 and every entry the same mtime; only the names and the
        // directory flags come from the card.
        if (xml && directory) {
            out += "<directory mtime=\"2026-12-11T08:00:00Z\">" + htmlEscape(name) + "</directory>\r\n";
        } else if (xml) {
            out += "<file mtime=\"2026-12-11T08:00:00Z\" size=\"1\">" + htmlEscape(name) + "</file>\r\n";
        } else {
            const std::string type = directory ? "\"directory\"" : "\"file\", \"size\":1";
            out += "{ \"name\":\"" + jsonEscape(name) + "\", \"type\":" + type +
                   ", \"mtime\":\"Fri, 11 Dec 2026 08:00:00 GMT\" }" + (i + 1 < entries.size() ? "," : "") +
                   "\r\n";
        }
    }
    return out + (xml ? "</list>\r\n" : "]\r\n");
}

// Seconds since midnight of a six-digit "hhmmss" text, e.g. "083015" gives 8*3600 + 30*60 + 15 =
// 30615; its only caller passes six digits its pattern has matched, so nothing is checked here.
int secondsOfDay(std::string_view hhmmss)
{
    const auto two = [&](std::size_t at) { return (hhmmss[at] - '0') * 10 + (hhmmss[at + 1] - '0'); };
    return two(0) * 3600 + two(2) * 60 + two(4);
}

// The day key of a day folder's server path "/sd/<day>/", or empty.
std::string dayOfUrl(std::string_view urlPath)
{
    // Exactly "/sd/", eight digits and "/", 13 characters in all; a deeper path, the card's root
    // or a file inside the day folder gives empty.
    if (urlPath.size() == 4 + 8 + 1 && urlPath.starts_with("/sd/") && urlPath.back() == '/' &&
        isDayKey(urlPath.substr(4, 8))) {
        return std::string(urlPath.substr(4, 8));
    }
    return {};
}

} // namespace

// Eight ASCII digits and nothing else; whether they form a real date is not checked.
bool isDayKey(std::string_view name)
{
    return name.size() == 8 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string dayIndexRecord(std::string_view start, int seconds, std::string_view serverPath)
{
    // Starts as all zero bytes, so whatever the path leaves unused stays zero.
    std::string record(RecordSize, '\0');
    // One byte more than the head, for the terminator snprintf writes; only the first HeadSize
    // bytes are copied into the record.
    char head[HeadSize + 1];
    // The start is left-aligned and cut or space-padded to exactly 14 characters, and the length
    // is clamped to 0..9999 so it always fills four digits: 600 seconds gives "0600", 12000 gives
    // "9999" and -5 gives "0000".
    std::snprintf(head, sizeof head, "%-14.14s%04d", std::string(start).c_str(),
                  std::clamp(seconds, 0, 9999));
    record.replace(0, HeadSize, head, HeadSize);
    // A path longer than the 126 bytes after the head is cut short, so every record is exactly 144
    // bytes.
    const std::size_t n = std::min(serverPath.size(), RecordSize - HeadSize);
    record.replace(HeadSize, n, serverPath.data(), n);
    return record;
}

std::string dayIndexRecordFor(std::string_view day, std::string_view fileName)
{
    // The groups are the yymmdd date, the start time and the end time; regex_match requires the
    // whole name to fit, so a name with anything before "P" or after ".avi" falls to the fallback
    // record.
    static const std::regex Pattern("P([0-9]{6})_([0-9]{6})_([0-9]{6})\\.avi");
    const std::string name(fileName);
    const std::string path = "/sd/" + std::string(day) + "/record000/" + name;
    std::smatch m;
    if (!std::regex_match(name, m, Pattern)) {
        // A name that does not fit still gets a record, starting at midnight of the day folder and
        // lasting 0 seconds.
        return dayIndexRecord(std::string(day) + "000000", 0, path);
    }
    // For example a start of "235500" and an end of "000500" give 300 - 86100 = -85800, so a day
    // of 86400 seconds is added for 600.
    int seconds = secondsOfDay(m.str(3)) - secondsOfDay(m.str(2));
    if (seconds < 0) {
        seconds += 24 * 3600; // ends after midnight
    }
    // The start is "20", yymmdd and hhmmss, fourteen characters; its date comes from the file
    // name, not from the day folder the record is listed in.
    return dayIndexRecord("20" + m.str(1) + m.str(2), seconds, path);
}

// fs::canonical throws when root does not exist; resolving it once here gives inside a fixed,
// link-free prefix to compare against.
SdCard::SdCard(const fs::path& root, LinkStyle style) : m_root(fs::canonical(root)), m_style(style) {}

bool SdCard::inside(const fs::path& p) const
{
    // A textual prefix test on canonical paths: the byte after the root must be '/', so a sibling
    // folder whose name merely begins with the root's name is not inside.
    const std::string r = m_root.native();
    const std::string s = p.native();
    return s == r || (s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '/');
}

Resolved SdCard::resolve(std::string_view requestPath) const
{
    Resolved r;
    std::string_view rest;
    // Both "/sd" and "/sd/" resolve to the card's root; a path under any other prefix is Missing.
    if (requestPath == "/sd") {
        rest = {};
    } else if (requestPath.starts_with("/sd/")) {
        rest = requestPath.substr(4);
    } else {
        return r;
    }
    std::vector<std::string> segments;
    // Splits on '/', dropping empty segments so "//" and a trailing slash change nothing; ".",
    // ".." or a segment holding a NUL byte makes the whole path Missing instead of being resolved.
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (seg.empty()) {
            continue;
        }
        if (seg == "." || seg == ".." || seg.find('\0') != std::string_view::npos) {
            return r;
        }
        segments.emplace_back(seg);
    }
    // The disk path and the server path are built from the same segments, so "/sd//a/b/" gives
    // urlPath "/sd/a/b" before a folder's trailing slash is added below.
    fs::path p = m_root;
    std::string url = "/sd/";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        p /= segments[i];
        url += segments[i];
        if (i + 1 < segments.size()) {
            url += '/';
        }
    }

    std::error_code ec;
    // fs::status follows links, so a link counts as what it points to, and its canonical target
    // must still lie inside the root.
    const fs::file_status st = fs::status(p, ec);
    if (!ec && fs::exists(st)) {
        const fs::path canon = fs::canonical(p, ec);
        if (ec || !inside(canon)) {
            return r;
        }
        if (fs::is_directory(st)) {
            r.kind = Resolved::Kind::Directory;
            // The root's urlPath is already "/sd/", so only deeper folders get a slash appended.
            if (!segments.empty()) {
                url += '/';
            }
        } else if (fs::is_regular_file(st)) {
            r.kind = Resolved::Kind::File;
        } else {
            return r;
        }
        r.path = canon;
        r.urlPath = url;
        return r;
    }

    // The day index is made up from the recordings unless the card holds a file of that name.
    if (segments.size() == 2 && segments[1] == "recdata.db" && isDayKey(segments[0]) &&
        !fs::exists(fs::symlink_status(p, ec))) {
        // symlink_status keeps even a dangling link named recdata.db from being replaced by a
        // made-up index; only a day folder whose canonical path stays inside the card gets one,
        // with path set to that folder.
        const fs::path day = fs::canonical(m_root / segments[0], ec);
        if (!ec && inside(day) && fs::is_directory(day, ec)) {
            r.kind = Resolved::Kind::DayIndex;
            r.path = day;
            r.urlPath = url;
        }
    }
    return r;
}

std::string SdCard::listingPage(const Resolved& folder) const
{
    struct Entry
    {
        std::string name;
        bool directory;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    // An error from the iterator ends the listing early instead of failing it; names starting with
    // '.', entries whose canonical path leaves the card and anything that is neither a folder nor
    // a regular file are left out.
    for (fs::directory_iterator it(folder.path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (name.starts_with('.')) {
            continue;
        }
        std::error_code e;
        const fs::path canon = fs::canonical(it->path(), e);
        if (e || !inside(canon)) {
            continue;
        }
        const fs::file_status st = fs::status(canon, e);
        if (fs::is_directory(st) || fs::is_regular_file(st)) {
            entries.push_back({name, fs::is_directory(st)});
        }
    }
    // Folders first, then files, each group in byte order of name.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.directory != b.directory ? a.directory : a.name < b.name;
    });

    const std::string& url = folder.urlPath;
    // A day folder in which no listed entry is a file called recdata.db gets a made-up one listed,
    // the one resolve serves for such a folder.
    const bool madeUpIndex =
        !dayOfUrl(url).empty() && std::none_of(entries.begin(), entries.end(), [](const Entry& e) {
            return !e.directory && e.name == "recdata.db";
        });
    // XML and JSON list the same sorted entries with the made-up index last, while the HTML page
    // puts it first.
    if (m_style == LinkStyle::Xml || m_style == LinkStyle::Json) {
        std::vector<std::pair<std::string, bool>> listed;
        for (const Entry& e : entries) {
            listed.emplace_back(e.name, e.directory);
        }
        if (madeUpIndex) {
            listed.emplace_back("recdata.db", false);
        }
        return structuredListing(m_style, listed);
    }
    std::vector<std::string> lines{"<html>", "<head><title>SD card</title></head>", "<body>",
                                   "Index of " + htmlEscape(url), "<hr>"};
    // The parent is the url cut after its second-to-last '/', e.g. "/sd/a/b/" gives "/sd/a/"; the
    // card's root has no parent link.
    if (url != "/sd/") {
        const std::size_t cut = url.rfind('/', url.size() - 2);
        // The parent link is absolute in every link style.
        lines.push_back(link(url.substr(0, cut + 1), "Parent Directory"));
    }
    if (madeUpIndex) {
        lines.push_back(folderLink(m_style, url, "recdata.db", false));
    }
    for (const Entry& e : entries) {
        lines.push_back(folderLink(m_style, url, e.name, e.directory));
    }
    lines.insert(lines.end(), {"<hr>", "</body>", "</html>"});

    // Each line, the last one included, ends in CRLF.
    std::string page;
    for (const std::string& line : lines) {
        page += line;
        page += "\r\n";
    }
    return page;
}

// Only the XML and JSON styles change the type; every HTML style is text/html with no charset.
std::string SdCard::listingType() const
{
    switch (m_style) {
    case LinkStyle::Xml:
        return "text/xml; charset=utf-8";
    case LinkStyle::Json:
        return "application/json; charset=utf-8";
    case LinkStyle::Camera:
    case LinkStyle::Relative:
    case LinkStyle::Single:
    case LinkStyle::Unquoted:
    case LinkStyle::NoSlash:
        break;
    }
    return "text/html";
}

std::string SdCard::dayIndex(const Resolved& index) const
{
    // The day key comes from the requested path, not from where a linked folder points.
    const std::string key = index.urlPath.substr(4, 8);
    std::vector<std::string> names;
    std::error_code ec;
    // Only regular .avi files in record000 that stay inside the card count; a missing record000
    // gives an empty index rather than an error.
    for (fs::directory_iterator it(index.path / "record000", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        std::error_code e;
        const fs::path canon = fs::canonical(it->path(), e);
        if (!e && inside(canon) && fs::is_regular_file(canon, e) && name.ends_with(".avi")) {
            names.push_back(name);
        }
    }
    // Names that fit the P pattern sort by date and then by start time, so their records come in
    // order of recording.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) {
        out += dayIndexRecordFor(key, name);
    }
    return out;
}

} // namespace camsd::fakecam
