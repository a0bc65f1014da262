// The local update service as a program of its own, for the demo and the end-to-end tests:
//   update-service --root DIR --cert PEM --key PEM [--port N] [--sign KEY]...
// --sign names the private release keys that sign the manifests; without it, the test key of
// this build does.
// It prints the port it listens on (useful with --port 0) and serves until SIGINT or SIGTERM.
#include <signal.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "local_service.h"

int main(int argc, char** argv) {
    LocalService::Config config;
    std::vector<std::string> signingKeys;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--root") {
            config.root = value;
        } else if (option == "--cert") {
            config.certFile = value;
        } else if (option == "--key") {
            config.keyFile = value;
        } else if (option == "--sign") {
            signingKeys.push_back(value);
        } else if (option == "--port") {
            config.port = static_cast<std::uint16_t>(std::stoul(value));
        } else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }
    if (argc % 2 == 0 || config.root.empty() || config.certFile.empty() || config.keyFile.empty()) {
        std::cerr << "usage: update-service --root DIR --cert PEM --key PEM [--port N] "
                     "[--sign KEY]...\n";
        return 2;
    }
    if (!signingKeys.empty()) {
        config.signingKeyFiles = signingKeys;
    }

    // Blocked before any thread starts, so that only sigwait below receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        LocalService service(config);
        std::cout << service.port() << std::endl;
        int received = 0;
        sigwait(&stop, &received);
    } catch (const std::exception& e) {
        std::cerr << "update-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
