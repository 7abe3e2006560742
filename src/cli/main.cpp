#include "cli/run.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // A file-size limit (ulimit -f) then fails the write like a full disk instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    // The download engine delivers its events through the event loop.
    QCoreApplication app(argc, argv);
    return camsd::cli::run(QCoreApplication::arguments());
}
