// Runs fakecam, the camera simulator, for one test: on 127.0.0.1, a free port, its own request log.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

namespace camsd {

struct LoggedRequest
{
    QString method;
    QString path; // the request target as sent
    int status = 0;
    int clientPort = 0; // the same for requests that shared a connection
};

class FakeCam
{
public:
    // Starts fakecam --root root --port 0 --log <file> extraArgs... and waits (20 s at most) until it
    // listens. Throws std::runtime_error with fakecam's messages when it does not. With an empty
    // root, extraArgs name the card (--demo DIR).
    explicit FakeCam(const QString& root, QStringList extraArgs = {});
    ~FakeCam(); // stop()
    FakeCam(const FakeCam&) = delete;
    FakeCam& operator=(const FakeCam&) = delete;

    QString address() const; // "127.0.0.1:PORT"
    QString baseUrl() const; // "http://127.0.0.1:PORT"
    QString url(const QString& path) const { return baseUrl() + path; }
    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }

    QStringList requests() const;                // the requests so far: "GET /path STATUS CLIENTPORT"
    QList<LoggedRequest> loggedRequests() const; // the same, taken apart
    // The body bytes served by the responses that have ended, all or those for one request target.
    qint64 bytesServed(const QString& path = {}) const;
    // Waits until the log holds at least count lines; false when the bound runs out first.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds bound = std::chrono::seconds(20)) const;

    // SIGTERM, then waits for the end; a test failure when fakecam does not end cleanly.
    void stop();

private:
    [[noreturn]] void fail(const QString& why);

    QTemporaryDir m_logDir;
    QString m_logPath;
    QProcess m_process;
    int m_port = 0;
};

} // namespace camsd
