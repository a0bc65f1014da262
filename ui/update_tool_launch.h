// What NEXT on page 5 and CONTINUE on page 6 share: starting the launcher for the main window.
#pragma once

#include <functional>
#include <memory>

#include "launcher.h"

class MyFrame;

// UI thread. Starts a launcher with a copy of the window's install directory and system name;
// it closes the window by ForcedCloseOf.
std::shared_ptr<CloseWindowWorker> StartCloseWindowWorker(MyFrame* frame);

// UI thread. A call any thread may make to have `frame` closed by force on the UI thread;
// once the window is gone, or is being closed, it does nothing.
std::function<void()> ForcedCloseOf(MyFrame* frame);
