#pragma once
// Output of camsd-cli: results on stdout, messages and the progress line on stderr. The password
// never reaches either.
#include "transfer/webcopy.h"

#include <QString>

namespace camsd::cli {

class Console
{
public:
    Console();

    // Texts that must never be printed (the password, as typed and as it goes into an address).
    void setSecret(const QString& secret);

    void out(const QString& line);
    // "camsd-cli: " + message, on a line of its own.
    void error(const QString& message);

    // Redraws the progress line in place; only on a terminal.
    void progress(const QString& prefix, const TransferProgress& p);
    // Ends the progress line so that the next output starts on a clean line.
    void endProgress();

private:
    QString redacted(QString text) const;
    void writeErr(const QByteArray& bytes);

    bool m_terminal = false;
    bool m_lineShown = false;
    QStringList m_secrets;
};

} // namespace camsd::cli
