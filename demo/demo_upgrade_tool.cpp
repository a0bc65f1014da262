// The demo's update tool for Windows: it shows that the updater started it, and where, by
// leaving "demo-tool-started.txt" in its working directory (the install directory), with one
// line naming its version and that directory, then one line per argument it was given. Given
// "--stay-until FILE", it then keeps running (and its .exe open, as Windows keeps a running
// program's) until FILE exists, for at most five minutes: a tool still in use during an update.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#ifndef DEMO_TOOL_VERSION
#error "DEMO_TOOL_VERSION names the release this tool stands for"
#endif

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path dir = fs::current_path(error);
    if (error) {
        return 1;
    }
    // Written under another name and then renamed, so a reader never sees half of it.
    const fs::path partial = dir / ".demo-tool-started";
    {
        std::ofstream out(partial, std::ios::binary);
        out << "Coordinator Upgrade " DEMO_TOOL_VERSION " started in " << dir.u8string() << "\n";
        for (int i = 1; i < argc; ++i) {
            out << "argument: " << argv[i] << "\n";
        }
        if (!out.flush()) {
            return 1;
        }
    }
    fs::rename(partial, dir / "demo-tool-started.txt", error);
    if (error) {
        return 1;
    }
    std::cout << "Coordinator Upgrade " DEMO_TOOL_VERSION
                 " (demo) is running; it would now look for the Coordinator on USB.\n";
    if (argc == 3 && std::string(argv[1]) == "--stay-until") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!fs::exists(fs::u8path(argv[2]), error) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return 0;
}
