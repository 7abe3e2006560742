#include "server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace camsd::fakecam {

namespace {

constexpr std::size_t ChunkSize = 64 * 1024;
constexpr std::uint64_t NoLimit = ~std::uint64_t{0};

const char* const LivePage = "<html>\r\n"
                             "<head><title>Live view</title></head>\r\n"
                             "<body>\r\n"
                             "<h1>Live view</h1>\r\n"
                             "<p>The camera is recording.</p>\r\n"
                             "<a href=\"/sd/\">SD card</a><br>\r\n"
                             "</body>\r\n"
                             "</html>\r\n";

std::string contentType(const std::filesystem::path& file)
{
    std::string ext = file.extension().native();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (ext == ".avi") {
        return "video/x-msvideo";
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return "image/jpeg";
    }
    if (ext == ".html" || ext == ".htm") {
        return "text/html";
    }
    return "application/octet-stream";
}

std::string smallPage(int status)
{
    return "<html><body>" + std::to_string(status) + "</body></html>\r\n";
}

int portOf(const sockaddr_in& a)
{
    return ntohs(a.sin_port);
}

// httplib does not hand out the connection's socket, so find it by the connection's ports.
template <typename F> void forEachConnection(int localPort, F&& f)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) {
        return;
    }
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long n = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0') {
            continue;
        }
        const int fd = static_cast<int>(n);
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET ||
            portOf(local) != localPort) {
            continue;
        }
        len = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
            f(fd, portOf(peer));
        }
    }
    closedir(dir);
}

int connectionSocket(int localPort, int remotePort)
{
    int found = -1;
    forEachConnection(localPort, [&](int fd, int peerPort) {
        if (peerPort == remotePort) {
            found = fd;
        }
    });
    return found;
}

} // namespace

struct CamServer::Stream
{
    std::string text; // the body, unless it comes from fd
    int fd = -1;
    std::uint64_t size = 0;
    Fault::Kind action = Fault::Kind::Cut;
    std::uint64_t limit = NoLimit; // where action happens
    std::uint64_t bytesPerSecond = 0;
    int socket = -1;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    std::string buffer;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

CamServer::CamServer(const std::filesystem::path& root, const Options& o) : card_(root), faults_(o.faults)
{
    if (o.user) {
        auth_.emplace(*o.user, o.password, o.digest);
    }
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create a pipe");
    }
    if (!o.log.empty()) {
        log_ = std::fopen(o.log.c_str(), "ae");
        if (!log_) {
            throw std::runtime_error("cannot open the log file " + o.log);
        }
    }
    http_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    http_.set_keep_alive_max_count(100000);
    http_.set_keep_alive_timeout(5);
    http_.set_read_timeout(10);
    http_.set_write_timeout(30);
    http_.set_tcp_nodelay(true);
    http_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const int status = respond(req, res);
        log(req, status);
    });
}

CamServer::~CamServer()
{
    if (log_) {
        std::fclose(log_);
    }
    for (const int fd : stopPipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int CamServer::bind(int port)
{
    if (port == 0) {
        port_ = http_.bind_to_any_port("127.0.0.1");
    } else {
        port_ = http_.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ > 0) {
        http_.widenBacklog();
    }
    return port_;
}

bool CamServer::run()
{
    const bool ok = stopping_ || http_.listen_after_bind();
    ended_ = true;
    return ok;
}

void CamServer::shutdown()
{
    if (stopping_.exchange(true)) {
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &byte, 1);
    // The library ignores a stop before it runs, and the port is announced before that.
    while (!http_.is_running() && !ended_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    http_.stop();
    // Idle keep-alive connections would hold the workers until their timeout.
    forEachConnection(port_, [](int fd, int) { ::shutdown(fd, SHUT_RDWR); });
}

const Fault* CamServer::findFault(std::string_view path, std::initializer_list<Fault::Kind> kinds) const
{
    for (const Fault& f : faults_) {
        if (std::find(kinds.begin(), kinds.end(), f.kind) != kinds.end() && f.matches(path)) {
            return &f;
        }
    }
    return nullptr;
}

int CamServer::respond(const httplib::Request& req, httplib::Response& res)
{
    const auto answer = [&res](int status) {
        res.status = status;
        res.set_content(smallPage(status), "text/html");
        return status;
    };
    if (auth_ && !auth_->accepts(req.method, req.target, req.get_header_value("Authorization"))) {
        res.set_header("WWW-Authenticate", auth_->challenge());
        return answer(401);
    }
    if (const Fault* f = findFault(req.path, {Fault::Kind::Status})) {
        return answer(static_cast<int>(f->value));
    }

    auto stream = std::make_shared<Stream>();
    std::string type = "text/html";
    if (req.path == "/") {
        stream->text = LivePage;
    } else {
        const Resolved r = card_.resolve(req.path);
        switch (r.kind) {
        case Resolved::Kind::Missing:
            return answer(404);
        case Resolved::Kind::Directory:
            stream->text = card_.listingPage(r);
            res.set_header("Cache-Control", "no-cache");
            break;
        case Resolved::Kind::DayIndex:
            stream->text = card_.dayIndex(r);
            type = "application/octet-stream";
            res.set_header("Cache-Control", "no-cache");
            break;
        case Resolved::Kind::File: {
            struct stat st = {};
            stream->fd = ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC);
            if (stream->fd < 0 || ::fstat(stream->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                return answer(403);
            }
            stream->size = static_cast<std::uint64_t>(st.st_size);
            type = contentType(r.path);
            break;
        }
        }
    }
    if (stream->fd < 0) {
        stream->size = stream->text.size();
    }
    res.status = req.ranges.empty() ? 200 : 206;
    serve(req, res, std::move(stream), type);
    return res.status;
}

void CamServer::serve(const httplib::Request& req, httplib::Response& res, std::shared_ptr<Stream> stream,
                      const std::string& contentType)
{
    using K = Fault::Kind;
    if (const Fault* f = findFault(req.path, {K::Cut, K::Stall, K::Reset}); f && f->value < stream->size) {
        stream->action = f->kind;
        stream->limit = f->value;
        if (f->kind != K::Cut) {
            stream->socket = connectionSocket(req.local_port, req.remote_port);
        }
    }
    if (const Fault* f = findFault(req.path, {K::Slow})) {
        stream->bytesPerSecond = f->value;
    }
    const auto size = static_cast<std::size_t>(stream->size);
    if (size == 0) {
        res.set_content(std::string(), contentType); // the library takes no provider for an empty body
        return;
    }
    res.set_content_provider(size, contentType,
                             [this, stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return provide(*stream, offset, length, sink);
                             });
}

bool CamServer::waitForStop(int timeoutMs) const
{
    pollfd p{stopPipe_[0], POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

bool CamServer::provide(Stream& s, std::size_t offset, std::size_t length, httplib::DataSink& sink)
{
    if (stopping_) {
        return false;
    }
    if (offset >= s.limit) {
        return endAtLimit(s);
    }
    std::uint64_t chunk = std::min<std::uint64_t>({length, ChunkSize, s.limit - offset});
    if (s.bytesPerSecond > 0) {
        chunk = std::min(chunk, std::max<std::uint64_t>(1, s.bytesPerSecond / 20));
        const auto due = s.start + std::chrono::microseconds(s.sent * 1000000 / s.bytesPerSecond);
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (wait.count() > 0 && waitForStop(static_cast<int>(wait.count()))) {
            return false;
        }
    }
    const auto n = static_cast<std::size_t>(chunk);
    if (s.fd >= 0) {
        s.buffer.resize(n);
        const ssize_t got = ::pread(s.fd, s.buffer.data(), n, static_cast<off_t>(offset));
        if (got <= 0) {
            return false; // the file shrank under us
        }
        if (!sink.write(s.buffer.data(), static_cast<std::size_t>(got))) {
            return false;
        }
        s.sent += static_cast<std::uint64_t>(got);
        offset += static_cast<std::size_t>(got);
    } else {
        if (!sink.write(s.text.data() + offset, n)) {
            return false;
        }
        s.sent += n;
        offset += n;
    }
    return offset >= s.limit ? endAtLimit(s) : true;
}

bool CamServer::endAtLimit(Stream& s)
{
    switch (s.action) {
    case Fault::Kind::Stall: {
        // Nothing more until the client hangs up or the server stops.
        pollfd p[2] = {{stopPipe_[0], POLLIN, 0}, {s.socket, POLLRDHUP, 0}};
        const nfds_t count = s.socket >= 0 ? 2 : 1;
        for (;;) {
            if (::poll(p, count, -1) < 0 && errno != EINTR) {
                break;
            }
            if (p[0].revents != 0 || (count == 2 && p[1].revents != 0)) {
                break;
            }
        }
        break;
    }
    case Fault::Kind::Reset:
        if (s.socket >= 0) {
            // An abortive close drops unsent bytes: let the ones already written reach the client.
            for (int i = 0; i < 2000; ++i) {
                int pending = 0;
                if (::ioctl(s.socket, SIOCOUTQ, &pending) != 0 || pending == 0 || waitForStop(1)) {
                    break;
                }
            }
            const linger abortive{1, 0};
            ::setsockopt(s.socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            // Closing through dup2 sends the reset now and leaves the number to a placeholder,
            // which the library closes later in place of the connection.
            const int placeholder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (placeholder >= 0) {
                ::dup2(placeholder, s.socket);
                ::close(placeholder);
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void CamServer::log(const httplib::Request& req, int status)
{
    if (!log_) {
        return;
    }
    std::lock_guard lock(logMutex_);
    std::fprintf(log_, "%s %s %d %d\n", req.method.c_str(), req.target.c_str(), status, req.remote_port);
    std::fflush(log_);
}

} // namespace camsd::fakecam
