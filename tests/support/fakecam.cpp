/*
 * Runs fakecam as a child process for one test, learns its port from the first line it prints, and
 * answers the test's questions by re-reading its request log. The constructor has to finish before
 * any query is made. It starts the process with a private log file and port 0, then blocks until
 * stdout carries a "listening on" line. Any failure along the way goes through fail(), which kills
 * the process and throws with fakecam's stderr attached. Each query reads the whole log again, so
 * it sees only what fakecam has written so far; stop(), which the destructor also calls, ends the
 * process and records an unclean end as a test failure.
 */
#include "fakecam.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace camsd {

namespace {

// Both bounds are in milliseconds; the failure messages divide them by 1000 to show seconds.
constexpr int StartBoundMs = 20000;
constexpr int StopBoundMs = 20000;

} // namespace

FakeCam::FakeCam(const QString& root, QStringList extraArgs)
{
    if (!m_logDir.isValid()) {
        throw std::runtime_error("FakeCam: cannot make a temporary folder for the request log");
    }
    m_logPath = m_logDir.filePath(QStringLiteral("requests.log"));
    // Port 0 lets fakecam choose a free port, which it reports on its first output line; the log
    // lives in this object's own temporary folder, so no two FakeCams share one.
    QStringList args{QStringLiteral("--root"), root,     QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--log"),  m_logPath};
    args += extraArgs;
    m_process.setProgram(QStringLiteral(CAMSD_FAKECAM));
    m_process.setArguments(args);
    m_process.start(QIODevice::ReadOnly);
    if (!m_process.waitForStarted(StartBoundMs)) {
        fail(QStringLiteral("cannot start ") + m_process.program() + QStringLiteral(": ") +
             m_process.errorString());
    }

    // A single deadline covers the whole wait, so several partial reads cannot add up to more than
    // StartBoundMs.
    const QDeadlineTimer deadline(StartBoundMs);
    QByteArray out;
    while (!out.contains('\n')) {
        if (m_process.state() == QProcess::NotRunning) {
            fail(QStringLiteral("fakecam ended before it listened (exit code %1)").arg(m_process.exitCode()));
        }
        if (deadline.hasExpired()) {
            fail(QStringLiteral("fakecam did not listen within %1 s").arg(StartBoundMs / 1000));
        }
        // The wait is clamped to at least 1 ms; once the deadline has passed, the check above
        // throws on the next pass.
        m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        out += m_process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n'));
    const QByteArray prefix = "listening on 127.0.0.1:";
    bool ok = false;
    m_port = line.startsWith(prefix) ? line.mid(prefix.size()).toInt(&ok) : 0;
    if (!ok || m_port <= 0) {
        fail(QStringLiteral("unexpected first line from fakecam: ") + QString::fromLocal8Bit(line));
    }
}

FakeCam::~FakeCam()
{
    stop();
}

void FakeCam::fail(const QString& why)
{
    QString message = QStringLiteral("FakeCam: ") + why;
    // The process is killed before stderr is read, so its error output is complete and no child
    // outlives the throw.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(StopBoundMs);
    }
    const QByteArray errors = m_process.readAllStandardError().trimmed();
    if (!errors.isEmpty()) {
        message += QStringLiteral("\nfakecam said: ") + QString::fromLocal8Bit(errors);
    }
    // When this throws from the constructor, the destructor does not run, but the members'
    // destructors still release the QProcess and the temporary folder.
    throw std::runtime_error(message.toStdString());
}

QString FakeCam::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString FakeCam::baseUrl() const
{
    return QStringLiteral("http://") + address();
}

namespace {

// The log's whole lines: fakecam may be writing the next one. A request's line comes as it arrives,
// a "sent BYTES TARGET CLIENTPORT" line when its response ends.
QList<QByteArray> logLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray data = f.readAll();
    // Everything after the last newline is cut off, which drops a line still being written; with
    // no newline at all, lastIndexOf gives -1 and truncate(0) leaves nothing.
    data.truncate(data.lastIndexOf('\n') + 1);
    QList<QByteArray> lines = data.split('\n');
    // split leaves an empty element after the final newline; removing the empty ones drops it.
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

QStringList FakeCam::requests() const
{
    QStringList lines;
    for (const QByteArray& line : logLines(m_logPath)) {
        // Request lines and "sent" lines share one log; only the request lines are kept here.
        if (!line.startsWith("sent ")) {
            lines << QString::fromUtf8(line);
        }
    }
    return lines;
}

qint64 FakeCam::bytesServed(const QString& path) const
{
    qint64 sum = 0;
    for (const QByteArray& line : logLines(m_logPath)) {
        const QList<QByteArray> parts = line.split(' ');
        // For example, "sent 512 /a.avi 40000" adds 512 both to bytesServed() and to
        // bytesServed("/a.avi"); lines without exactly four fields are ignored.
        if (parts.size() == 4 && parts[0] == "sent" && (path.isEmpty() || parts[2] == path.toUtf8())) {
            sum += parts[1].toLongLong();
        }
    }
    return sum;
}

QList<LoggedRequest> FakeCam::loggedRequests() const
{
    QList<LoggedRequest> out;
    for (const QString& line : requests()) {
        const QStringList parts = line.split(u' ');
        // A line that does not split into exactly four space-separated fields is skipped rather
        // than parsed.
        if (parts.size() == 4) {
            out.append({parts[0], parts[1], parts[2].toInt(), parts[3].toInt()});
        }
    }
    return out;
}

bool FakeCam::waitForRequests(qsizetype count, std::chrono::milliseconds bound) const
{
    const QDeadlineTimer deadline(bound);
    for (;;) {
        if (requests().size() >= count) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        // This sleeps instead of running an event loop, so the test's queued Qt events do not
        // advance during the wait.
        QThread::msleep(5); // polls the log; fakecam offers no other signal
    }
}

void FakeCam::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // SIGTERM lets fakecam end by itself; kill is used only after the bound runs out.
    m_process.terminate();
    if (!m_process.waitForFinished(StopBoundMs)) {
        m_process.kill();
        m_process.waitForFinished(StopBoundMs);
        // This reports with ADD_FAILURE rather than an exception because stop() also runs from the
        // destructor.
        ADD_FAILURE() << "fakecam did not end within " << StopBoundMs / 1000 << " s of SIGTERM";
        return;
    }
    // Only a normal exit with code 0 counts as clean; anything else records a failure, adds
    // fakecam's stderr, and lets the test go on.
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
        ADD_FAILURE() << "fakecam ended badly (exit code " << m_process.exitCode()
                      << "): " << m_process.readAllStandardError().toStdString();
    }
}

} // namespace camsd
