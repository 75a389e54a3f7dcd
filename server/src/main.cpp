// gemfall-service: starts the service, prints one line when it takes requests, drains on SIGTERM in bounded
// time.
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "moderation.h"
#include "server.h"

int main(int argc, char** argv) {
    // "moderate" and what follows it is a command on the database; the flags before it are the service's.
    // Every flag takes a value but these two.
    int flagCount = argc;
    for (int i = 1; i < argc;) {
        std::string_view word = argv[i];
        if (word == "moderate") {
            flagCount = i;
            break;
        }
        i += word == "--share-port" || word == "--help" || word == "-h" ? 1 : 2;
    }
    service::Config config;
    bool help = false;
    std::string error;
    if (!service::loadConfig(flagCount, argv, config, help, error)) {
        std::fprintf(stderr, "gemfall-service: %s\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(service::usage().c_str(), stdout);
        return 0;
    }
    if (flagCount < argc) return service::moderate(config, std::vector<std::string>(argv + flagCount + 1, argv + argc));
    // Signals are taken by this thread alone, with sigwait, so no loop is interrupted mid-request.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    service::Service svc(config);
    if (!svc.start(error)) {
        std::fprintf(stderr, "gemfall-service: %s\n", error.c_str());
        return 1;
    }
    std::printf("gemfall-service ready on http://%s:%d\n", config.bind.c_str(), svc.port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&signals, &sig);
    // Every wait on the database is bounded, so stop() returns in time; should something still hold it
    // (a disk that stopped answering), the process ends anyway rather than linger.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(service::Service::kStopSeconds + 2));
        std::fprintf(stderr,
                     "gemfall-service: not stopped in %d s; exiting without waiting for the database\n",
                     service::Service::kStopSeconds + 2);
        std::_Exit(1);
    }).detach();
    svc.stop();
    return 0;
}
