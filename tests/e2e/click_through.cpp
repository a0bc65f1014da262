// The demo's unattended hand: on the X display in $DISPLAY, clicks the updater's window through
// whatever road the catalogue leads it (START, UPDATE, NEXT), saves a picture of each page it
// meets into SHOTS_DIR and ends when the window has closed.
//   click-through SHOTS_DIR
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include "wizard_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (argc != 2 || !display) {
        std::cerr << "usage: DISPLAY=... click-through SHOTS_DIR\n";
        return 2;
    }
    const fs::path shots = argv[1];
    fs::create_directories(shots);
    try {
        WizardWindow window(display, shots);
        std::set<int> pictured;
        bool pressedNext = false;
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        while (std::chrono::steady_clock::now() < deadline) {
            const int page = window.Look();
            if (page == 0) {
                if (pressedNext && !window.Title()) {
                    std::cout << "The window has closed after NEXT.\n";
                    return 0;
                }
                std::this_thread::sleep_for(100ms);
                continue;
            }
            if (pictured.insert(page).second) {
                if (const std::optional<Image> picture = window.Capture()) {
                    const fs::path file = shots / ("page" + std::to_string(page) + ".png");
                    SavePng(*picture, file);
                    std::cout << "page " << page << ": " << file.string() << std::endl;
                }
            }
            if (page == 6 || page == 7) {
                std::cerr << "The update service could not be reached (page " << page << ").\n";
                return 1;
            }
            // START, UPDATE and NEXT are each their page's one gold button.
            if ((page == 1 || page == 3 || (page == 5 && !pressedNext))) {
                window.PressAccent(0);
                pressedNext = page == 5;
                std::this_thread::sleep_for(500ms);
            }
            std::this_thread::sleep_for(100ms);
        }
        std::cerr << "The road did not end within three minutes.\n";
    } catch (const std::exception& e) {
        std::cerr << "click-through: " << e.what() << "\n";
    }
    return 1;
}
