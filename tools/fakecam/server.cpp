#include "server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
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
#include <zlib.h>

namespace camsd::fakecam {

namespace {

// The largest write to the sink at once, and the least size of an endless error body, which
// repeats smallPage until it reaches this.
constexpr std::size_t ChunkSize = 64 * 1024;
// An offset never reached: the Stream's limit when no fault ends the body, and the end of an
// endless body.
constexpr std::uint64_t NoLimit = ~std::uint64_t{0};

const char* const LivePage = "<html>\r\n"
                             "<head><title>Live view</title></head>\r\n"
                             "<body>\r\n"
                             "<h1>Live view</h1>\r\n"
                             "<p>The camera is recording.</p>\r\n"
                             "<a href=\"/sd/\">SD card</a><br>\r\n"
                             "</body>\r\n"
                             "</html>\r\n";

// Chosen by the file's extension compared in lowercase, so "CLIP.AVI" is video/x-msvideo; any
// other extension is application/octet-stream.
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

// The body of every answer made through respond's answer, naming only the status, e.g.
// "<html><body>404</body></html>\r\n".
std::string smallPage(int status)
{
    return "<html><body>" + std::to_string(status) + "</body></html>\r\n";
}

// sin_port is in network byte order; this gives the host number that httplib's ports are compared
// with.
int portOf(const sockaddr_in& a)
{
    return ntohs(a.sin_port);
}

// httplib does not hand out the connection's socket, so find it by the connection's ports.
template <typename F> void forEachConnection(int localPort, F&& f)
{
    // Each entry of /proc/self/fd named by a whole decimal number is one of this process's
    // descriptors; "." and ".." fail the number check and are skipped.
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
        // Only IPv4 sockets bound to the server's local port count; the listening socket is among
        // them but has no peer, so getpeername fails for it and f is not called.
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

// The last matching descriptor seen, or -1 when no open socket has that peer port.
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

// Set by the connection queue for a connection over --max-connections, for the handler to close.
thread_local bool t_refused = false;

// A pool whose connections beyond `most` open at once are marked refused, or, holding, wait
// accepted and unread until one of those served ends.
class ConnectionQueue : public httplib::TaskQueue
{
public:
    // The inner pool has 32 threads; with most at 0 nothing is counted, held or refused.
    ConnectionQueue(std::uint64_t most, bool hold) : m_pool(32), m_most(most), m_hold(hold) {}

    // Called on the listening thread, once for each accepted connection.
    void enqueue(std::function<void()> fn) override
    {
        // Decided under the lock: with most 2 and two connections open, a third is held when
        // holding, and otherwise is run marked refused without being counted.
        std::unique_lock lock(m_mutex);
        const bool over = m_most > 0 && m_open >= m_most;
        if (over && m_hold) {
            m_held.push_back(std::move(fn));
            return;
        }
        // Only counted connections give a place back when they end, so a refused one is not added
        // to m_open.
        if (m_most > 0 && !over) {
            ++m_open;
        }
        // The lock is released before run, so the pool's enqueue is never called while m_mutex is
        // held.
        lock.unlock();
        run(std::move(fn), over);
    }
    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_held.clear(); // never answered; their sockets close with the process
        }
        // The held list is cleared first, so no finishing connection starts a held one while the
        // pool winds down.
        m_pool.shutdown();
    }

private:
    void run(std::function<void()> fn, bool refused)
    {
        m_pool.enqueue([this, fn = std::move(fn), refused] {
            // Set on the worker thread just before fn, so handle, running on that thread for every
            // request of this connection, sees whether it was refused; each task sets it anew.
            t_refused = refused;
            fn();
            // Refused connections and an unlimited queue have no counted place to give back.
            if (m_most == 0 || refused) {
                return;
            }
            std::unique_lock lock(m_mutex);
            // With nothing waiting, or the server stopping, the place is freed; otherwise the
            // oldest held connection takes it over and m_open stays the same.
            if (m_held.empty() || m_stopped) {
                --m_open;
                return;
            }
            std::function<void()> next = std::move(m_held.front()); // takes over this one's place
            m_held.pop_front();
            lock.unlock();
            // run queues next as a new pool task instead of calling it here, so this worker
            // returns to the pool.
            run(std::move(next), false);
        });
    }

    httplib::ThreadPool m_pool;
    std::uint64_t m_most;
    bool m_hold;
    std::mutex m_mutex;
    // Connections counted against m_most that are being served now.
    std::uint64_t m_open = 0;
    bool m_stopped = false;
    // Accepted connections, oldest first, whose handlers have not started.
    std::deque<std::function<void()>> m_held;
};

// Closes the connection's socket now, without an abortive reset. Closing through dup2 leaves the
// number to a placeholder, which the library closes later in place of the connection; its writes
// to the placeholder fail, so nothing more reaches the client.
void closeUnderTheLibrary(int socket)
{
    // A fresh unconnected socket; dup2 closes the connection's descriptor and reuses its number in
    // one step, so no other open can take that number in between. If no socket can be made, the
    // connection stays open.
    const int placeholder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (placeholder >= 0) {
        ::dup2(placeholder, socket);
        ::close(placeholder);
    }
}

// The library would apply the request's ranges to whatever answer the handler gives, with a
// Content-Range of its own; fakecam serves its one range itself, so that a fault can bend it. The
// request object is the library's own non-const one, handed over as const.
void dropRanges(const httplib::Request& req)
{
    // Cleared in every serve, so respond must read req.ranges before it calls serve.
    const_cast<httplib::Request&>(req).ranges.clear();
}

// The library compresses a chunked body of text when the client accepts it; fakecam sends no
// encoding unless --gzip asks for it.
void dropAcceptEncoding(const httplib::Request& req)
{
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
}

// Lowercase hex without leading zeros; 17 bytes hold the 16 digits of any 64-bit value and the
// terminator.
std::string hex(std::uint64_t n)
{
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(n));
    return text;
}

// An HTTP date in GMT built from fixed English tables rather than strftime, so the locale cannot
// change the day and month names.
std::string httpDate(std::time_t t)
{
    static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[tm.tm_wday % 7], tm.tm_mday,
                  Months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// A 64-bit FNV-1a hash (each byte xored in, then a multiply), used with the length in the day
// index's ETag, so the tag changes whenever the index text does.
std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

// A gzip member of text; empty when zlib fails.
std::string gzip(const std::string& text)
{
    z_stream z{};
    // A window of 15 + 16 makes zlib write a gzip header and trailer instead of a zlib one.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // deflateBound gives room for all the output, so one deflate call with Z_FINISH suffices; any
    // result but Z_STREAM_END gives an empty string.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    std::string in = text; // zlib's input pointer is not const
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : std::string();
}

// Reason phrases for the status lines trickleHead writes by hand; any status not listed gets the
// word "Status".
const char* reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    default:
        return "Status";
    }
}

} // namespace

// One response body, shared by the provider callbacks the library calls again and again; when the
// last of them is released, the destructor logs the bytes sent and closes the file.
struct CamServer::Stream
{
    CamServer* server = nullptr; // logs the bytes sent when the response ends
    std::string target;
    int clientPort = 0;
    std::string text; // the body, unless it comes from fd
    int fd = -1;
    std::uint64_t size = 0;
    Fault::Kind action = Fault::Kind::Cut;
    std::uint64_t limit = NoLimit; // the file offset where action happens
    std::uint64_t begin = 0;       // the file offset of the first byte of the body
    std::uint64_t end = 0;         // the file offset after its last byte
    std::uint64_t overstated = 0;  // announced bytes beyond end, which never come
    bool chunked = false;
    bool endless = false; // text over and over, until the client or fakecam ends it
    std::uint64_t bytesPerSecond = 0;
    // The connection's socket, looked up by serve only when the action is not a plain Cut.
    int socket = -1;
    // The origin for Slow pacing; sent counts the body bytes written since.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    // Reused by provide for each read from fd.
    std::string buffer;

    Stream() = default;
    // Not copyable, since the destructor logs and closes fd, which must happen once.
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream()
    {
        if (server) {
            server->logSent(*this);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

CamServer::CamServer(const std::filesystem::path& root, const Options& o)
    : m_card(root, o.listingStyle), m_faults(o.faults), m_options(o)
{
    if (o.user) {
        m_auth.emplace(*o.user, o.password, o.digest);
    }
    // waitForStop, holdHead and Stall all poll the read end; the single byte shutdown writes is
    // never read, so the pipe stays readable and wakes every later wait too.
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create a pipe");
    }
    if (!o.log.empty()) {
        // Opened for appending, with "e" asking glibc for close-on-exec.
        m_log = std::fopen(o.log.c_str(), "ae");
        if (!m_log) {
            throw std::runtime_error("cannot open the log file " + o.log);
        }
    }
    // A hold limit takes the place of maxConnections when both are set: the queue holds beyond
    // holdBeyond and refuses only when no hold limit is given.
    m_http.new_task_queue = [most = o.maxConnections, held = o.holdBeyond] {
        return new ConnectionQueue(held > 0 ? held : most, held > 0);
    };
    // A connection may carry many requests; an idle one closes after 5 seconds.
    m_http.set_keep_alive_max_count(100000);
    m_http.set_keep_alive_timeout(5);
    m_http.set_read_timeout(10);
    m_http.set_write_timeout(30);
    m_http.set_tcp_nodelay(true);
    // Every path goes to handle; the library routes HEAD requests to Get handlers too.
    m_http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    // Also the answers the library gives itself (a Range it cannot read, a method it does not know).
    m_http.set_post_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { stampDate(req, res); });
}

CamServer::~CamServer()
{
    if (m_log) {
        std::fclose(m_log);
    }
    for (const int fd : m_stopPipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Binds to loopback only, port 0 taking any free port; m_port, -1 on failure, is what shutdown
// uses to find open connections.
int CamServer::bind(int port)
{
    if (port == 0) {
        m_port = m_http.bind_to_any_port("127.0.0.1");
    } else {
        m_port = m_http.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (m_port > 0) {
        m_http.widenBacklog();
    }
    return m_port;
}

bool CamServer::run()
{
    // If shutdown came first, listening is skipped and run reports success; m_ended lets a
    // shutdown waiting below stop waiting.
    const bool ok = m_stopping || m_http.listen_after_bind();
    m_ended = true;
    return ok;
}

void CamServer::shutdown()
{
    // Only the first call does anything.
    if (m_stopping.exchange(true)) {
        return;
    }
    const char byte = 1;
    // Wakes every poll on the stop pipe, latency waits, stalls and held HEAD answers on worker
    // threads among them.
    [[maybe_unused]] const ssize_t n = ::write(m_stopPipe[1], &byte, 1);
    // The library ignores a stop before it runs, and the port is announced before that.
    while (!m_http.is_running() && !m_ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stops the listening loop; connections already open are shut down just below.
    m_http.stop();
    // Idle keep-alive connections would hold the workers until their timeout.
    forEachConnection(m_port, [](int fd, int) { ::shutdown(fd, SHUT_RDWR); });
}

// The first fault of one of the given kinds that matches path and has hits left; a fault with
// times set is counted per fault and per exact path, so with times 2 it hits the first two
// requests of each matching path and later ones fall through to the next matching fault.
const Fault* CamServer::findFault(std::string_view path, std::initializer_list<Fault::Kind> kinds)
{
    for (std::size_t i = 0; i < m_faults.size(); ++i) {
        const Fault& f = m_faults[i];
        if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end() || !f.matches(path)) {
            continue;
        }
        if (f.times == 0) {
            return &f;
        }
        std::lock_guard lock(m_hitsMutex);
        // Every call that returns a counted fault uses one of its hits, so callers ask only when
        // they will apply the fault.
        std::uint64_t& hit = m_hits[{i, std::string(path)}];
        if (hit < f.times) {
            ++hit;
            return &f;
        }
    }
    return nullptr;
}

// Used as the post-routing handler and called again by handle for hand-written HEAD answers; a
// Date already present is kept. The path is resolved again so that folder listings lose their Date
// whichever way they were answered.
void CamServer::stampDate(const httplib::Request& req, httplib::Response& res) const
{
    if (m_options.listingNoDate && m_card.resolve(req.path).kind == Resolved::Kind::Directory) {
        return;
    }
    if (!res.has_header("Date")) {
        // A set date option fixes the time of every response; otherwise it is the current time.
        res.set_header("Date", httpDate(m_options.date ? static_cast<std::time_t>(*m_options.date)
                                                       : std::time(nullptr)));
    }
}

void CamServer::handle(const httplib::Request& req, httplib::Response& res)
{
    // The socket is looked up only when this request may need it: a refused connection, or a HEAD
    // option that writes or holds the answer by hand.
    const int socket =
        t_refused || m_options.headHang || m_options.headTrickleMs > 0 || m_options.headNoLength
            ? connectionSocket(req.local_port, req.remote_port)
            : -1;
    // A refused connection is logged with status 0 and closed without an answer.
    if (t_refused) {
        log(req, 0);
        if (socket >= 0) {
            closeUnderTheLibrary(socket);
        }
        return;
    }
    if (m_options.latencyMs > 0) {
        // Before anything is decided; a shutdown cuts the wait short.
        waitForStop(static_cast<int>(m_options.latencyMs));
    }
    const int status = respond(req, res);
    log(req, status);
    // For these HEAD options the answer is held, trickled or written without a length straight on
    // the socket, which is then closed so the library's own answer never reaches the client.
    if (req.method == "HEAD" && socket >= 0) {
        // The post-routing handler has not run yet, so the Date is added here for the head written
        // by hand.
        stampDate(req, res);
        if (m_options.headHang) {
            holdHead(socket);
        } else if (m_options.headTrickleMs > 0) {
            trickleHead(socket, res, true);
        } else if (m_options.headNoLength) {
            trickleHead(socket, res, false);
        }
        closeUnderTheLibrary(socket);
    }
}

// Waits until the client hangs up or the server stops, answering nothing.
void CamServer::holdHead(int socket)
{
    pollfd p[2] = {{m_stopPipe[0], POLLIN, 0}, {socket, POLLRDHUP, 0}};
    for (;;) {
        // A signal interrupts the wait without ending it; any other poll error ends it.
        if (::poll(p, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (p[0].revents != 0 || p[1].revents != 0) {
            return;
        }
    }
}

// Writes the status line and the headers respond set, then Connection: close, since handle closes
// the socket afterwards.
void CamServer::trickleHead(int socket, const httplib::Response& res, bool withLength)
{
    std::string head = "HTTP/1.1 " + std::to_string(res.status) + ' ' + reason(res.status) + "\r\n";
    for (const auto& [name, value] : res.headers) {
        head += name + ": " + value + "\r\n";
    }
    // A body given through a provider leaves res.body empty, so the provider's announced length is
    // used instead.
    const std::size_t length = res.body.empty() ? res.content_length_ : res.body.size();
    if (withLength) {
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    // With only headNoLength set, the whole head goes out in one send.
    if (m_options.headTrickleMs == 0) {
        [[maybe_unused]] const ssize_t n = ::send(socket, head.data(), head.size(), MSG_NOSIGNAL);
        return;
    }
    // One byte per send with a pause after each; a failed send or a stop ends it early.
    for (const char c : head) {
        if (::send(socket, &c, 1, MSG_NOSIGNAL) != 1 ||
            waitForStop(static_cast<int>(m_options.headTrickleMs))) {
            return;
        }
    }
}

// Chooses status, headers and body for one request and returns the status for the log; every path
// ends in serve, directly or through answer, so each body comes from a Stream.
int CamServer::respond(const httplib::Request& req, httplib::Response& res)
{
    // Shared, as the provider callbacks keep it alive after this call returns.
    auto stream = std::make_shared<Stream>();
    stream->server = this;
    stream->target = req.target;
    stream->clientPort = req.remote_port;
    std::string type = "text/html";
    const bool head = req.method == "HEAD";
    // Replaces any body chosen so far with smallPage, closing an opened file first; headers
    // already set, such as WWW-Authenticate or Retry-After, stay.
    const auto answer = [&](int status) {
        res.status = status;
        if (stream->fd >= 0) {
            ::close(stream->fd);
            stream->fd = -1;
        }
        type = "text/html";
        stream->text = smallPage(status);
        stream->size = stream->text.size();
        stream->begin = 0;
        stream->end = stream->size;
        serve(req, res, stream, type);
        return status;
    };
    // Authentication comes before every fault, so an unauthorized request never uses up a fault's
    // hits.
    if (m_auth && !m_auth->accepts(req.method, req.target, req.get_header_value("Authorization"))) {
        res.set_header("WWW-Authenticate", m_auth->challenge());
        return answer(401);
    }
    // A fixed HEAD status comes before all faults.
    if (head && m_options.headStatus > 0) {
        return answer(m_options.headStatus);
    }
    if (const Fault* f = findFault(req.path, {Fault::Kind::Status})) {
        if (m_options.retryAfter > 0) {
            res.set_header("Retry-After", std::to_string(m_options.retryAfter));
        }
        // The fault's value is the status sent.
        return answer(static_cast<int>(f->value));
    }
    // An endless error repeats the page past ChunkSize bytes and sends it over and over with end
    // at NoLimit, so only the client or a stop ends it; a HEAD request gets the normal answer.
    if (const Fault* f = head ? nullptr : findFault(req.path, {Fault::Kind::EndlessError})) {
        res.status = static_cast<int>(f->value);
        while (stream->text.size() < ChunkSize) {
            stream->text += smallPage(res.status);
        }
        stream->endless = true;
        stream->end = NoLimit;
        serve(req, res, std::move(stream), type);
        return res.status;
    }

    bool rangeable = false; // a recording or an index: validators and ranges
    std::string etag;
    std::string lastModified;
    // The root path is the live page, outside the card.
    if (req.path == "/") {
        stream->text = LivePage;
    } else {
        const Resolved r = m_card.resolve(req.path);
        switch (r.kind) {
        case Resolved::Kind::Missing:
            return answer(404);
        case Resolved::Kind::Directory:
            stream->text = m_card.listingPage(r);
            type = m_card.listingType();
            res.set_header("Cache-Control", "no-cache");
            break;
        case Resolved::Kind::DayIndex: {
            stream->text = m_card.dayIndex(r);
            type = "application/octet-stream";
            res.set_header("Cache-Control", "no-cache");
            // The index is made from the names in the record folder, so its mtime dates it.
            struct stat st = {};
            const std::filesystem::path folder = r.path / "record000";
            // The record folder's mtime is tried first, then the day folder's; with neither,
            // Last-Modified is time 0.
            if (::stat(folder.c_str(), &st) != 0 && ::stat(r.path.c_str(), &st) != 0) {
                st.st_mtime = 0;
            }
            rangeable = true;
            // The hash and length of the index text, so the tag changes with any recording added,
            // removed or renamed.
            etag = '"' + hex(fnv1a(stream->text)) + '-' + hex(stream->text.size()) + '"';
            lastModified = httpDate(st.st_mtime);
            break;
        }
        case Resolved::Kind::File: {
            struct stat st = {};
            stream->fd = ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC);
            // A file that cannot be opened or is no longer a regular file is answered 403.
            if (stream->fd < 0 || ::fstat(stream->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                return answer(403);
            }
            stream->size = static_cast<std::uint64_t>(st.st_size);
            type = contentType(r.path);
            rangeable = true;
            // Inode, size and mtime to the nanosecond, so a rewrite of the same size still gives a
            // new tag.
            const auto mtimeNs = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                                 static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
            etag = '"' + hex(st.st_ino) + '-' + hex(stream->size) + '-' + hex(mtimeNs) + '"';
            lastModified = httpDate(st.st_mtime);
            break;
        }
        }
    }
    // Text bodies take their size now; a file's came from fstat.
    if (stream->fd < 0) {
        stream->size = stream->text.size();
    }

    // Body faults leave HEAD alone, so that a size check does not use up a fault meant for a body.
    if (!head && findFault(req.path, {Fault::Kind::Gzip})) {
        // A file is read whole into text so it can be compressed; the compressed body cannot be
        // ranged, so rangeable is cleared.
        if (stream->fd >= 0) {
            stream->text.resize(static_cast<std::size_t>(stream->size));
            if (::pread(stream->fd, stream->text.data(), stream->text.size(), 0) !=
                static_cast<ssize_t>(stream->text.size())) {
                return answer(403);
            }
            ::close(stream->fd);
            stream->fd = -1;
        }
        stream->text = gzip(stream->text);
        stream->size = stream->text.size();
        res.set_header("Content-Encoding", "gzip");
        rangeable = false;
    }

    // 200 before the range checks, which may turn it into 206 or go through answer for 416.
    res.status = 200;
    if (rangeable) {
        res.set_header("ETag", etag);
        res.set_header("Last-Modified", lastModified);
        // Validators go to recordings and the day index even with noRange, which only announces
        // Accept-Ranges none.
        res.set_header("Accept-Ranges", m_options.noRange ? "none" : "bytes");
    } else {
        res.set_header("Accept-Ranges", "none");
    }
    // A RefuseRange fault answers any Range with 416 naming the real size, even a valid range.
    if (!head && req.has_header("Range") && findFault(req.path, {Fault::Kind::RefuseRange})) {
        res.set_header("Content-Range", "bytes */" + std::to_string(stream->size));
        return answer(416);
    }
    // A chunked body has no room for a range: it starts at byte 0.
    if (const Fault* f = head ? nullptr : findFault(req.path, {Fault::Kind::ChunkedReset})) {
        stream->chunked = true;
        // The reset comes after value bytes; a value at or past the size leaves a whole chunked
        // body that ends normally.
        if (f->value < stream->size) {
            stream->action = Fault::Kind::Reset;
            stream->limit = f->value;
        }
    }
    stream->end = stream->size;
    // One range of a recording or an index is served, unless If-Range names another version;
    // anything else (several ranges, pages, --no-range) gets the whole body.
    const std::string ifRange = req.get_header_value("If-Range");
    // If-Range must equal the ETag or the Last-Modified text exactly; a mismatch gets the whole
    // body.
    const bool sameVersion =
        m_options.ignoreIfRange || ifRange.empty() || ifRange == etag || ifRange == lastModified;
    // req.ranges is the library's parse of the Range header, still intact because serve clears it
    // only afterwards.
    if (rangeable && !m_options.noRange && !stream->chunked && req.ranges.size() == 1 && sameVersion) {
        const auto size = static_cast<ssize_t>(stream->size);
        auto [first, last] = req.ranges.front();
        // A suffix range: "bytes=-500" of a 2000-byte body gives first 1500 and last 1999, while
        // "bytes=-0" gives last -1 and so 416.
        if (first < 0) { // the last `last` bytes
            first = std::max<ssize_t>(0, size - last);
            last = last > 0 ? size - 1 : -1;
        } else if (last < 0 || last >= size) {
            last = size - 1;
        }
        // A start at or past the end, such as "bytes=2000-" of 2000 bytes, or any range of an
        // empty body, is 416 with the real size.
        if (first >= size || last < first) {
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return answer(416);
        }
        stream->begin = static_cast<std::uint64_t>(first);
        stream->end = static_cast<std::uint64_t>(last) + 1;
        res.status = 206;
        const Fault* lie = head ? nullptr : findFault(req.path, {Fault::Kind::RangeLie});
        // Without a RangeLie fault mode is 0, none of the three, so the true Content-Range is
        // sent; LieStart shows the start one too high, LieTotal the total one too high, and
        // LieNone leaves the header out. E.g. bytes 100-199 of 2000 with LieStart show "bytes
        // 101-199/2000" while the body still begins at byte 100.
        const std::uint64_t mode = lie ? lie->value : 0;
        const ssize_t shownFirst = first + (mode == Fault::LieStart ? 1 : 0);
        const ssize_t shownTotal = size + (mode == Fault::LieTotal ? 1 : 0);
        if (mode != Fault::LieNone) {
            res.set_header("Content-Range", "bytes " + std::to_string(shownFirst) + '-' +
                                                std::to_string(last) + '/' + std::to_string(shownTotal));
        }
    }
    serve(req, res, std::move(stream), type);
    return res.status;
}

// Fits the fault limits and pacing to the Stream and hands the body to the library; only answers
// below 300 to requests other than HEAD get body faults.
void CamServer::serve(const httplib::Request& req, httplib::Response& res, std::shared_ptr<Stream> stream,
                      const std::string& contentType)
{
    using K = Fault::Kind;
    // Before the provider is set, so the library sends the body exactly as this Stream describes
    // it.
    dropRanges(req);
    if (res.status < 300 && req.method != "HEAD") {
        // A Cut, Stall or Reset applies only if its offset comes before the body's size and any
        // limit already set; offsets are file offsets, so a range starting past it ends at the
        // provider's first call.
        if (const Fault* f = findFault(req.path, {K::Cut, K::Stall, K::Reset});
            f && f->value < std::min(stream->limit, stream->size)) {
            stream->action = f->kind;
            stream->limit = f->value;
        }
        // cutEvery counts from the range's start, e.g. a range from 1000 with cutEvery 500 closes
        // at file offset 1500, and it replaces a fault's limit only when it comes first.
        if (m_options.cutEvery > 0 &&
            stream->begin + m_options.cutEvery < std::min(stream->limit, stream->size)) {
            stream->action = K::Cut;
            stream->limit = stream->begin + m_options.cutEvery;
        }
        // Only Stall and Reset act on the socket, so a plain cut skips the lookup.
        if (stream->action != K::Cut) {
            stream->socket = connectionSocket(req.local_port, req.remote_port);
        }
        if (const Fault* f = findFault(req.path, {K::Slow})) {
            stream->bytesPerSecond = f->value;
        }
        // These extra bytes are announced in the length but never sent; provide closes the
        // connection when it reaches them.
        if (const Fault* f = findFault(req.path, {K::LongLength})) {
            stream->overstated = f->value;
        }
    }
    if (stream->endless) {
        // The kernel would grow the send buffer to megabytes: keep it small, so that the bytes
        // logged as sent are close to what the client read.
        const int socket = connectionSocket(req.local_port, req.remote_port);
        const int buffer = static_cast<int>(ChunkSize);
        if (socket >= 0) {
            ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        }
    }
    // Chunked and endless bodies carry no Content-Length; Accept-Encoding is dropped so the
    // library sends them uncompressed.
    if (stream->chunked || stream->endless) {
        dropAcceptEncoding(req);
        res.set_chunked_content_provider(contentType,
                                         [this, stream](std::size_t offset, httplib::DataSink& sink) {
                                             return provide(*stream, offset, sink);
                                         });
        return;
    }
    // The announced length is the range's bytes plus any overstated ones, e.g. bytes 100-199 with
    // LongLength 50 announce 150.
    const auto length = static_cast<std::size_t>(stream->end - stream->begin + stream->overstated);
    if (length == 0) {
        res.set_content(std::string(), contentType); // the library takes no provider for an empty body
        return;
    }
    res.set_content_provider(length, contentType,
                             [this, stream](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return provide(*stream, offset, sink);
                             });
}

// True when the stop pipe became readable within timeoutMs; once written, the pipe stays readable,
// so every later wait returns at once.
bool CamServer::waitForStop(int timeoutMs) const
{
    pollfd p{m_stopPipe[0], POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

// Called by the library with offset counted from the body's start; false makes the library close
// the connection, while sink.done ends a chunked body cleanly.
bool CamServer::provide(Stream& s, std::size_t offset, httplib::DataSink& sink)
{
    if (m_stopping) {
        return false;
    }
    std::uint64_t at = s.begin + offset; // in the file
    // Reaching the fault's limit, even on the first call, hands over to endAtLimit.
    if (at >= s.limit) {
        return endAtLimit(s);
    }
    // Reached by chunked bodies and by the overstated bytes of LongLength, since a fixed-length
    // body otherwise stops being asked for once its length is sent.
    if (at >= s.end) {
        if (s.chunked) {
            sink.done();
            return true;
        }
        return false; // the bytes announced beyond the body: close instead
    }
    // An endless body walks its text in a circle: with a 66000-byte text, file offset 70000 reads
    // from 4000.
    const std::uint64_t textAt = s.endless ? at % s.text.size() : at;
    // Never past the limit or the end, so a fault lands on its exact byte; an endless chunk also
    // stops at the text's end, so the next call wraps to its start.
    std::uint64_t chunk = std::min<std::uint64_t>({ChunkSize, s.limit - at, s.end - at});
    if (s.endless) {
        chunk = std::min<std::uint64_t>(chunk, s.text.size() - textAt);
    }
    // Slow pacing sends chunks of a twentieth of the rate, at least one byte, each when the bytes
    // already sent are due: at 1000 bytes a second the chunks are 50 bytes and the 11th goes 0.5 s
    // after the start.
    if (s.bytesPerSecond > 0) {
        chunk = std::min(chunk, std::max<std::uint64_t>(1, s.bytesPerSecond / 20));
        const auto due = s.start + std::chrono::microseconds(s.sent * 1000000 / s.bytesPerSecond);
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        // A stop during the wait ends the response.
        if (wait.count() > 0 && waitForStop(static_cast<int>(wait.count()))) {
            return false;
        }
    }
    const auto n = static_cast<std::size_t>(chunk);
    if (s.fd >= 0) {
        s.buffer.resize(n);
        // pread at the file offset, so the fd's position never matters; a short read is sent as it
        // is and the next call carries on from there.
        const ssize_t got = ::pread(s.fd, s.buffer.data(), n, static_cast<off_t>(at));
        if (got <= 0) {
            return false; // the file shrank under us
        }
        if (!sink.write(s.buffer.data(), static_cast<std::size_t>(got))) {
            return false;
        }
        s.sent += static_cast<std::uint64_t>(got);
        at += static_cast<std::uint64_t>(got);
    } else {
        if (!sink.write(s.text.data() + textAt, n)) {
            return false;
        }
        s.sent += n;
        at += n;
    }
    // A chunk ending exactly on the limit acts on it now instead of on the next call.
    return at >= s.limit ? endAtLimit(s) : true;
}

// A Cut just returns false so the library closes the connection; a Stall waits first and a Reset
// sends a TCP reset.
bool CamServer::endAtLimit(Stream& s)
{
    switch (s.action) {
    case Fault::Kind::Stall: {
        // Nothing more until the client hangs up or the server stops.
        pollfd p[2] = {{m_stopPipe[0], POLLIN, 0}, {s.socket, POLLRDHUP, 0}};
        // Without a socket, only a stop ends the stall.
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
                // Up to 2000 checks a millisecond apart while bytes remain in the socket's send
                // queue; a failing ioctl or a stop ends the wait at once.
                int pending = 0;
                if (::ioctl(s.socket, SIOCOUTQ, &pending) != 0 || pending == 0 || waitForStop(1)) {
                    break;
                }
            }
            // Linger on with a zero timeout makes the close abortive, so the kernel sends a reset
            // instead of a normal close.
            const linger abortive{1, 0};
            ::setsockopt(s.socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            closeUnderTheLibrary(s.socket); // sends the reset now
        }
        break;
    default:
        break;
    }
    // False in every case, so the library stops asking for body and closes the connection.
    return false;
}

// One line per request with method, target, status (0 for a refused connection) and client port,
// flushed at once and written under the mutex logSent also takes.
void CamServer::log(const httplib::Request& req, int status)
{
    if (!m_log) {
        return;
    }
    std::lock_guard lock(m_logMutex);
    std::fprintf(m_log, "%s %s %d %d\n", req.method.c_str(), req.target.c_str(), status, req.remote_port);
    std::fflush(m_log);
}

// Written from the Stream's destructor once the library releases the provider, with the body bytes
// actually handed to the sink for that target and client port.
void CamServer::logSent(const Stream& s)
{
    if (!m_log) {
        return;
    }
    std::lock_guard lock(m_logMutex);
    std::fprintf(m_log, "sent %llu %s %d\n", static_cast<unsigned long long>(s.sent), s.target.c_str(),
                 s.clientPort);
    std::fflush(m_log);
}

} // namespace camsd::fakecam
