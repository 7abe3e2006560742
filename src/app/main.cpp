#include "app/tform1.h"
#include "platform/browserpane.h"
#include "platform/messageboxes.h"
#include "platform/shell.h"
#include "settings/folders.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QUrl>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The credit label leads to the project's own README, looked for beside the program and in the
// folders above it (a build tree), so that it never needs the internet.
QString creditAddress()
{
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 4; ++up) {
        const QString readme = dir.filePath(u"README.md"_s);
        if (QFileInfo::exists(readme)) {
            return QUrl::fromLocalFile(readme).toString();
        }
        if (!dir.cdUp()) {
            break;
        }
    }
    return u"about:blank"_s;
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit (ulimit -f) then fails the write like a full disk instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"camsd"_s);
    QApplication::setApplicationVersion(QStringLiteral(CAMSD_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Saves the recordings of a network camera's SD card."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(
        u"home"_s, u"Use DIR as the program folder (settings, index and preview files)."_s, u"DIR"_s);
    parser.addOption(home);
    parser.process(app);

    camsd::FormServices services;
    services.listing = std::make_unique<camsd::WebEnginePane>();
    services.live = std::make_unique<camsd::WebEnginePane>();
    services.messages = std::make_unique<camsd::DialogMessageBoxes>();
    services.clock = std::make_unique<camsd::SystemClock>();
    // The window that shows the shell's messages exists only once it has taken its services.
    camsd::TForm1* window = nullptr;
    services.shell = std::make_unique<camsd::GioShell>([&window](const QString& text) {
        if (window != nullptr) {
            window->messages().info(window, text);
        }
    });
    services.programFolder = camsd::programFolder(parser.value(home));
    services.creditAddress = creditAddress();

    camsd::TForm1 form(std::move(services));
    window = &form;
    if (QScreen* screen = form.screen()) {
        const QRect frame = form.frameGeometry();
        form.move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    form.show();
    return QApplication::exec();
}
