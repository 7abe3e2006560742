#include "cli/console.h"

#include <QFile>
#include <QUrl>

#include <cmath>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

QString amount(double bytes)
{
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    const int decimals = unit == 0 || bytes >= 100 ? 0 : 1;
    return QString::number(bytes, 'f', decimals) + u' ' + QLatin1String(units[unit]);
}

QString duration(double seconds)
{
    const auto s = static_cast<qint64>(std::llround(seconds));
    if (s >= 3600) {
        return u"%1:%2:%3"_s.arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QChar(u'0'))
            .arg(s % 60, 2, 10, QChar(u'0'));
    }
    return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

int terminalWidth()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

// "file 2 of 5  name  1.2 MB of 3.4 MB  850 kB/s  0:03 left"
QString progressText(const TransferProgress& p)
{
    QString text = u"file %1 of %2  %3  %4"_s.arg(p.itemNumber)
                       .arg(p.itemCount)
                       .arg(p.fileName, amount(double(p.received)));
    if (p.size >= 0) {
        text += u" of "_s + amount(double(p.size));
    }
    text += u"  "_s + amount(p.bytesPerSecond) + u"/s"_s;
    if (p.secondsLeft >= 0) {
        text += u"  "_s + duration(p.secondsLeft) + u" left"_s;
    }
    if (p.retry > 0) {
        text += u"  retry %1 of %2"_s.arg(p.retry).arg(p.maxRetries);
    }
    return text;
}

} // namespace

// The streams and the progress line's state, shared by the consoles of the cameras that run at once;
// the lock keeps their writes whole.
struct Console::Streams
{
    std::unique_ptr<QFile> stdoutFile, stderrFile; // the standard streams, when no devices were given
    QIODevice* out = nullptr;
    QIODevice* err = nullptr;
    bool terminal = false;
    int width = 0; // 0: ask the terminal
    bool lineShown = false;
    std::mutex mutex;

    // Under the lock.
    void endProgress()
    {
        if (lineShown) {
            err->write("\r\x1b[K");
            lineShown = false;
        }
    }
};

Console::Console() : m_streams(std::make_shared<Streams>())
{
    Streams& s = *m_streams;
    s.stdoutFile = std::make_unique<QFile>();
    s.stderrFile = std::make_unique<QFile>();
    s.terminal = isatty(STDERR_FILENO) == 1;
    // Unbuffered: a line must be out before a crash or a kill, and stdout and stderr interleave as
    // they were written.
    s.stdoutFile->open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                       QFileDevice::DontCloseHandle);
    s.stderrFile->open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                       QFileDevice::DontCloseHandle);
    s.out = s.stdoutFile.get();
    s.err = s.stderrFile.get();
}

Console::Console(QIODevice& out, QIODevice& err, bool terminal, int width)
    : m_streams(std::make_shared<Streams>())
{
    m_streams->out = &out;
    m_streams->err = &err;
    m_streams->terminal = terminal;
    m_streams->width = width;
}

Console::Console(const Console& shared, const QString& prefix) : m_streams(shared.m_streams), m_prefix(prefix)
{
}

Console::~Console() = default;

void Console::setSecret(const QString& secret)
{
    if (secret.isEmpty()) {
        return;
    }
    m_secrets = {secret, QString::fromLatin1(QUrl::toPercentEncoding(secret))};
}

QString Console::redacted(QString text) const
{
    for (const QString& secret : m_secrets) {
        text.replace(secret, u"***"_s);
    }
    return text;
}

QByteArray Console::lines(const QString& text) const
{
    // Every line under the prefix, also those of a message that holds line breaks.
    QString prefixed = m_prefix + redacted(text);
    if (!m_prefix.isEmpty()) {
        prefixed.replace(u'\n', u'\n' + m_prefix);
    }
    return prefixed.toUtf8() + '\n';
}

void Console::out(const QString& line)
{
    const QByteArray bytes = lines(line);
    const std::lock_guard lock(m_streams->mutex);
    m_streams->endProgress();
    m_streams->out->write(bytes);
}

void Console::error(const QString& message)
{
    const QByteArray bytes = lines(u"camsd-cli: "_s + message);
    const std::lock_guard lock(m_streams->mutex);
    m_streams->endProgress();
    m_streams->err->write(bytes);
}

void Console::progress(const QString& prefix, const TransferProgress& p)
{
    if (m_streams->terminal) {
        progressLine(prefix + progressText(p));
    }
}

void Console::progressLine(const QString& line)
{
    Streams& s = *m_streams;
    if (!s.terminal) {
        return;
    }
    QString text = m_prefix + redacted(line);
    const int columns =
        (s.width > 0 ? s.width : terminalWidth()) - 1; // the last column would wrap on some terminals
    if (text.size() > columns) {
        text.truncate(std::max(columns, 0));
    }
    // Back to the start of the line, the new text, the rest of the old one erased. Cameras that
    // run at once take turns on the one line.
    const std::lock_guard lock(s.mutex);
    s.err->write("\r" + text.toUtf8() + "\x1b[K");
    s.lineShown = true;
}

void Console::endProgress()
{
    const std::lock_guard lock(m_streams->mutex);
    m_streams->endProgress();
}

} // namespace camsd::cli
