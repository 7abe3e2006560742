// The camera's web server: login, listing pages, files, the live page, and the faults a test asks for.
#pragma once

#include "auth.h"
#include "options.h"
#include "sdcard.h"

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace camsd::fakecam {

class CamServer
{
public:
    // Serves root with the login, faults and log of o.
    CamServer(const std::filesystem::path& root, const Options& o);
    ~CamServer();
    CamServer(const CamServer&) = delete;
    CamServer& operator=(const CamServer&) = delete;

    int bind(int port); // the bound port on 127.0.0.1, or -1
    bool run();         // serves until shutdown()
    void shutdown();    // from any thread

private:
    struct Stream;
    class Http : public httplib::Server
    {
    public:
        // The library's listen backlog is tiny; tests open connections in bursts.
        void widenBacklog() { ::listen(svr_sock_, 128); }
    };

    void handle(const httplib::Request& req, httplib::Response& res);
    // The Date header, unless it has one or is a listing that --listing-no-date leaves without.
    void stampDate(const httplib::Request& req, httplib::Response& res) const;
    int respond(const httplib::Request& req, httplib::Response& res);
    void serve(const httplib::Request& req, httplib::Response& res, std::shared_ptr<Stream> stream,
               const std::string& contentType);
    bool provide(Stream& s, std::size_t offset, httplib::DataSink& sink); // offset: into the body
    bool endAtLimit(Stream& s);
    void holdHead(int socket);
    // The HEAD answer on the socket, a byte each --head-trickle ms or at once, with or without its length.
    void trickleHead(int socket, const httplib::Response& res, bool withLength);
    bool waitForStop(int timeoutMs) const; // true when stopping
    void log(const httplib::Request& req, int status);
    void logSent(const Stream& s);
    // The first fault of these kinds for path that still has requests to hit; counts the hit.
    const Fault* findFault(std::string_view path, std::initializer_list<Fault::Kind> kinds);

    Http m_http;
    SdCard m_card;
    std::optional<Auth> m_auth; // no login without a user
    std::vector<Fault> m_faults;
    Options m_options;
    std::mutex m_hitsMutex;
    std::map<std::pair<std::size_t, std::string>, std::uint64_t> m_hits; // (fault, path) -> requests hit
    std::FILE* m_log = nullptr;
    std::mutex m_logMutex;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_ended{false};
    int m_stopPipe[2] = {-1, -1}; // readable once stopping: wakes every wait at once
};

} // namespace camsd::fakecam
