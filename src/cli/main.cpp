#include "cli/run.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // The download engine delivers its events through the event loop.
    QCoreApplication app(argc, argv);
    return camsd::cli::run(QCoreApplication::arguments());
}
