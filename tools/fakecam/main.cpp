// fakecam: a camera simulator serving a card folder on 127.0.0.1 for the tests and the demo.
#include "demo.h"
#include "options.h"
#include "server.h"

#include <QDate>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace {

int run(const camsd::fakecam::Options& o)
{
    using namespace camsd::fakecam;
    std::filesystem::path root = o.root;
    if (!o.demo.empty()) {
        root = o.demo;
        fillDemoCard(root, QDate::currentDate().addDays(-1));
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::cerr << "fakecam: not a folder: " << root.native() << '\n';
        return 2;
    }
    CamServer server(root, o);
    const int port = server.bind(o.port);
    if (port <= 0) {
        std::cerr << "fakecam: cannot listen on 127.0.0.1:" << o.port << '\n';
        return 1;
    }

    // The signals are taken by one thread, which stops the server; every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.shutdown();
    });

    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    if (!o.demo.empty()) {
        std::fprintf(stderr, "fakecam: demo card in %s, login %s / %s\n", root.c_str(), o.user->c_str(),
                     o.password.c_str());
    }
    const bool ok = server.run();
    pthread_kill(waiter.native_handle(), SIGTERM); // harmless when it has already returned
    waiter.join();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so that every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a client that hangs up must not end the server

    camsd::fakecam::Options options;
    try {
        options = camsd::fakecam::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "fakecam: " << e.what() << '\n' << camsd::fakecam::Usage;
        return 2;
    }
    if (options.help) {
        std::cout << camsd::fakecam::Usage;
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << "fakecam: " << e.what() << '\n';
        return 1;
    }
}
