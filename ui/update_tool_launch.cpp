/*
 * Starts the worker with a callback that closes the frame through its WindowLink.
 */
#include "update_tool_launch.h"

#include "my_frame.h"
#include "ui_bridge.h"

std::function<void()> ForcedCloseOf(MyFrame* frame) {
    auto link = WindowLink::For(frame);
    // The link is obtained here, before any other thread calls; `frame` is used only inside the
    // posted call.
    return [link, frame] { link->Post([frame] { frame->Close(true); }); };
}

std::shared_ptr<CloseWindowWorker> StartCloseWindowWorker(MyFrame* frame) {
    CloseWindowWorker::Setup setup = CloseWindowWorker::Defaults(
        std::filesystem::u8path(frame->updateToolPath), frame->sysstr, ForcedCloseOf(frame));
    setup.promptOwner = frame->GetHandle();
    return CloseWindowWorker::Start(std::move(setup));
}
