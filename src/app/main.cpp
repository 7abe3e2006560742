#include "app/creditpage.h"
#include "app/language.h"
#include "app/mainwindow.h"
#include "app/windowsize.h"
#include "platform/accessibility.h"
#include "platform/browserpane.h"
#include "platform/messageboxes.h"
#include "platform/shell.h"
#include "settings/folders.h"
#include "settings/keyring.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// A desktop notification through the notification service, sent without waiting for its reply: no
// service, no notification, and the log still has the reason.
void notifyDesktop(const QString& text)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s,
                                                       u"/org/freedesktop/Notifications"_s,
                                                       u"org.freedesktop.Notifications"_s, u"Notify"_s);
    call << QGuiApplication::applicationDisplayName() << 0U << u"org.example.camsd"_s
         << QGuiApplication::applicationDisplayName() << text << QStringList() << QVariantMap() << -1;
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

// The options are read before the window's application exists, as that one needs a display:
// --help, --version and a wrong option answer on a text console and over ssh as well.
QString homeOption(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"camsd"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(CAMSD_VERSION));
    camsd::installLanguage(app, QLocale::system());
    QCommandLineParser parser;
    // In the window's language: installLanguage came first.
    parser.setApplicationDescription(
        QCoreApplication::translate("camsd::Main", "Saves the recordings of a network camera's SD card."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption home(
        u"home"_s,
        QCoreApplication::translate(
            "camsd::Main",
            "Keep the settings, the index and preview files, the log and the downloads in DIR."),
        QCoreApplication::translate("camsd::Main", "DIR"));
    parser.addOption(home);
    QString error;
    if (!parser.parse(QCoreApplication::arguments())) {
        error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        error = QCoreApplication::translate("camsd::Main", "Unexpected argument '%1'.")
                    .arg(parser.positionalArguments().constFirst());
    }
    if (!error.isEmpty()) {
        // Bad usage, as camsd-cli says it.
        std::fprintf(stderr, "camsd: %s (see camsd --help)\n", qPrintable(error));
        std::exit(2);
    }
    if (parser.isSet(help)) {
        parser.showHelp(0);
    }
    if (parser.isSet(version)) {
        parser.showVersion();
    }
    return parser.value(home);
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit (ulimit -f) then fails the write like a full disk instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    camsd::enableAccessibility();
    const QString home = homeOption(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"camsd"_s);
    QApplication::setApplicationVersion(QStringLiteral(CAMSD_VERSION));
    const QString language = camsd::installLanguage(app, QLocale::system());
    // The installed desktop entry and icon share this name; a build tree falls back to its own.
    QGuiApplication::setDesktopFileName(u"org.example.camsd"_s);
    QApplication::setWindowIcon(QIcon::fromTheme(u"org.example.camsd"_s, QIcon(u":/camsd/camsd-256.png"_s)));

    camsd::WindowServices services;
    services.listing = std::make_unique<camsd::WebEnginePane>();
    services.live = std::make_unique<camsd::WebEnginePane>();
    services.messages = std::make_unique<camsd::DialogMessageBoxes>();
    services.clock = std::make_unique<camsd::SystemClock>();
    services.folders = camsd::programFolders(home);
    camsd::createProgramFolders(services.folders);
    // The credit line leads to the user guide in the window's language; the README, with its build
    // steps, is for developers.
    services.creditAddress = camsd::creditPage(
        camsd::userGuidePath(QCoreApplication::applicationDirPath(), language), services.folders.cache);
    // The window that shows the shell's messages exists only once it has taken its services.
    camsd::MainWindow* window = nullptr;
    services.shell = std::make_unique<camsd::GioShell>(
        [&window](const QString& text) {
            if (window != nullptr) {
                window->messages().error(window, text);
            }
        },
        services.folders.state + u"camsd.log"_s);
    services.notify = notifyDesktop;
    services.keyring = std::make_unique<camsd::DesktopKeyring>();

    camsd::MainWindow form(std::move(services));
    window = &form;
    camsd::fitToScreen(form);
    form.show();
    const int status = QApplication::exec();
    return status != 0 ? status : form.exitStatus();
}
