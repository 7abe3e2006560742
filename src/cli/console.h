#pragma once
// Output of camsd-cli: results on stdout, messages and the progress line on stderr. The password
// never reaches either.
#include "transfer/webcopy.h"

#include <QString>

#include <memory>

class QFile;
class QIODevice;

namespace camsd::cli {

class Console
{
public:
    // Standard output and standard error; the progress line only when stderr is a terminal.
    Console();
    // Into the given devices, which outlive the console; the progress line only when terminal is
    // set, cut to width columns.
    Console(QIODevice& out, QIODevice& err, bool terminal, int width);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Texts that must never be printed (the password, as typed and as it goes into an address).
    void setSecret(const QString& secret);
    // Put before every line of output from now on (a camera's name); empty: nothing.
    void setPrefix(const QString& prefix) { m_prefix = prefix; }

    void out(const QString& line);
    // "camsd-cli: " + message, on a line of its own.
    void error(const QString& message);

    // Redraws the progress line in place; only on a terminal.
    void progress(const QString& prefix, const TransferProgress& p);
    // Ends the progress line so that the next output starts on a clean line.
    void endProgress();

private:
    QString redacted(QString text) const;
    QByteArray lines(const QString& text) const;
    void writeErr(const QByteArray& bytes);
    int width() const;

    std::unique_ptr<QFile> m_stdout, m_stderr; // the standard streams, when no devices were given
    QIODevice* m_out = nullptr;
    QIODevice* m_err = nullptr;
    bool m_terminal = false;
    int m_width = 0; // 0: ask the terminal
    bool m_lineShown = false;
    QStringList m_secrets;
    QString m_prefix;
};

} // namespace camsd::cli
