#pragma once
// Output of camsd-cli: results on stdout, messages and the progress line on stderr. The password
// never reaches either.
#include "transfer/webcopy.h"

#include <QString>
#include <QStringList>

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
    // One camera's console on shared's streams: every line under prefix, its own secrets. Consoles
    // that share streams may write from several threads; each line comes out whole.
    Console(const Console& shared, const QString& prefix);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Texts that must never be printed (the password, as typed and as it goes into an address).
    void setSecret(const QString& secret);

    void out(const QString& line);
    // "camsd-cli: " + message, on a line of its own.
    void error(const QString& message);

    // Redraws the progress line in place; only on a terminal.
    void progress(const QString& prefix, const TransferProgress& p);
    // The same with a text of the caller's, for work that is no transfer.
    void progressLine(const QString& text);
    // Ends the progress line so that the next output starts on a clean line.
    void endProgress();

private:
    struct Streams;

    QString redacted(QString text) const;
    QByteArray lines(const QString& text) const;

    std::shared_ptr<Streams> m_streams;
    QStringList m_secrets;
    QString m_prefix;
};

} // namespace camsd::cli
