// fakecam's command line.
#pragma once

#include "sdcard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace camsd::fakecam {

struct Fault
{
    enum class Kind {
        Status,
        Cut,
        Stall,
        Slow,
        Reset,
        Gzip,
        RangeLie,
        RefuseRange,
        LongLength,
        ChunkedReset,
        EndlessError
    };
    enum RangeLieMode : std::uint64_t { LieStart = 1, LieTotal, LieNone }; // the value of a RangeLie
    Kind kind = Kind::Status;
    std::string path; // a request path; a prefix when prefix is set (written with a trailing "*")
    bool prefix = false;
    std::uint64_t value = 0;
    std::uint64_t times = 0; // the fault hits only the first `times` requests of each path; 0: all

    bool matches(std::string_view requestPath) const;
};

struct Options
{
    std::string root;
    std::string demo;
    int port = 0;
    std::optional<std::string> user;
    std::string password;
    bool digest = false;
    std::string log;
    std::vector<Fault> faults;
    bool noRange = false;
    bool ignoreIfRange = false;       // a range is served whatever version If-Range names
    std::optional<std::int64_t> date; // the fixed Date of every response (seconds since 1970, UTC)
    std::uint64_t cutEvery = 0;       // body bytes after which every response closes; 0: never
    std::uint64_t latencyMs = 0;      // before every response
    std::uint64_t retryAfter = 0;     // seconds, sent with every --status answer; 0: none
    bool headHang = false;            // HEAD requests are never answered
    std::uint64_t headTrickleMs = 0;  // HEAD answers come a byte at a time, one every this many ms
    std::uint64_t maxConnections = 0; // connections at once beyond this are closed unanswered; 0: any
    std::uint64_t holdBeyond = 0;     // connections at once beyond this wait unanswered; 0: none wait
    int headStatus = 0;               // every HEAD is answered with this status; 0: as GET would be
    bool headNoLength = false;        // HEAD answers name no Content-Length
    LinkStyle listingStyle = LinkStyle::Camera; // of the links of every folder listing
    bool listingNoDate = false;                 // folder listings carry no Date header
    bool help = false;
};

// Throws std::invalid_argument with a message for the user.
Options parseOptions(const std::vector<std::string>& args);

extern const char* const Usage;

} // namespace camsd::fakecam
