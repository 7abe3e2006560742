// The simulated SD card: maps request paths onto the card folder and renders what the camera
// shows for it (listing pages, the day index).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace camsd::fakecam {

struct Resolved
{
    enum class Kind { Missing, Directory, File, DayIndex };
    Kind kind = Kind::Missing;
    std::filesystem::path path; // the folder or file on disk; the day folder for DayIndex
    std::string urlPath;        // canonical server path ("/sd/.../" for folders)
};

// How the folder listings write their links: as the camera does, or as other web servers do.
enum class LinkStyle {
    Camera,   // href="/sd/20261211/", and each folder's links absolute too
    Relative, // href="20261211/", relative to the folder listed
    Single,   // href='20261211/'
    Unquoted, // href=20261211/
    NoSlash,  // href="20261211": folders without their "/"
    Xml,      // no page but a web server's XML listing: <directory>20261211</directory>
    Json,     // its JSON listing: {"name":"20261211", "type":"directory", ...}
};

class SdCard
{
public:
    explicit SdCard(const std::filesystem::path& root,
                    LinkStyle style = LinkStyle::Camera); // root must exist

    // requestPath is the decoded path of a request; anything that is not below "/sd", that names
    // "." or "..", or that leads out of the card (through a link) is Missing.
    Resolved resolve(std::string_view requestPath) const;

    std::string listingPage(const Resolved& folder) const;
    // The media type of the listing pages.
    std::string listingType() const;
    std::string dayIndex(const Resolved& index) const;

private:
    bool inside(const std::filesystem::path& p) const;

    std::filesystem::path m_root;
    LinkStyle m_style;
};

// One 144-byte record: start time (yyyymmddhhmmss), length in seconds (four digits), the
// recording's server path, zero bytes after it.
std::string dayIndexRecord(std::string_view start, int seconds, std::string_view serverPath);

// The record for a file in <day>/record000, by the name pattern P<yymmdd>_<hhmmss>_<hhmmss>.avi.
std::string dayIndexRecordFor(std::string_view day, std::string_view fileName);

bool isDayKey(std::string_view name);

} // namespace camsd::fakecam
