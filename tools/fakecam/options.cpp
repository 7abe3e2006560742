#include "options.h"

#include <charconv>
#include <stdexcept>

namespace camsd::fakecam {

const char* const Usage =
    "usage: fakecam [--root DIR | --demo DIR] [--port N] [--user U --password P] [--digest]\n"
    "               [--log FILE] [--status PATH=CODE]... [--cut PATH=BYTES]... [--stall PATH=BYTES]...\n"
    "               [--slow PATH=BYTES_PER_S]... [--reset PATH=BYTES]...\n"
    "Serves the card DIR (DIR/<yyyymmdd>/record000/*.avi, images000/*.jpg) below /sd/ on 127.0.0.1.\n"
    "--demo DIR fills DIR with a demo card first (login admin/admin unless --user is given).\n"
    "A fault PATH ending in '*' matches every request path that begins with it.\n";

namespace {

std::uint64_t number(std::string_view text, std::string_view option)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        throw std::invalid_argument(std::string(option) + ": not a number: " + std::string(text));
    }
    return value;
}

Fault fault(Fault::Kind kind, std::string_view option, std::string_view text)
{
    const std::size_t eq = text.rfind('=');
    if (eq == std::string_view::npos || eq == 0 || text[0] != '/') {
        throw std::invalid_argument(std::string(option) + " wants PATH=NUMBER with PATH starting with '/'");
    }
    Fault f;
    f.kind = kind;
    f.path = text.substr(0, eq);
    if (f.path.ends_with('*')) {
        f.path.pop_back();
        f.prefix = true;
    }
    f.value = number(text.substr(eq + 1), option);
    if (kind == Fault::Kind::Status && (f.value < 100 || f.value > 599)) {
        throw std::invalid_argument(std::string(option) + ": not an HTTP status: " + std::to_string(f.value));
    }
    if (kind == Fault::Kind::Slow && f.value == 0) {
        throw std::invalid_argument(std::string(option) + ": the rate must be above 0");
    }
    return f;
}

} // namespace

bool Fault::matches(std::string_view requestPath) const
{
    return prefix ? requestPath.starts_with(path) : requestPath == path;
}

Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    bool passwordGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        } else {
            throw std::invalid_argument("unknown argument: " + a);
        }
    }
    if (o.help) {
        return o;
    }
    if (o.root.empty() == o.demo.empty()) {
        throw std::invalid_argument("give one of --root DIR and --demo DIR");
    }
    if (!o.demo.empty() && !o.user) {
        o.user = "admin";
        if (!passwordGiven) {
            o.password = "admin";
        }
    }
    if ((passwordGiven || o.digest) && !o.user) {
        throw std::invalid_argument("--password and --digest need --user");
    }
    return o;
}

} // namespace camsd::fakecam
