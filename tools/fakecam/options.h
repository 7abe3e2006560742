// fakecam's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace camsd::fakecam {

struct Fault
{
    enum class Kind { Status, Cut, Stall, Slow, Reset };
    Kind kind = Kind::Status;
    std::string path; // a request path; a prefix when prefix is set (written with a trailing "*")
    bool prefix = false;
    std::uint64_t value = 0;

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
    bool help = false;
};

// Throws std::invalid_argument with a message for the user.
Options parseOptions(const std::vector<std::string>& args);

extern const char* const Usage;

} // namespace camsd::fakecam
