// A network request made on a thread of its own while the window waits for it without taking
// input: the window goes on painting, running its timers and serving posted calls, so the
// system never takes it for hung, but no click or key reaches it until the answer is back.
#pragma once

#include <wx/window.h>
// After the window: wxWeakRef must see that wxWindow is trackable.
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <utility>

class wxWindowDisabler;

class BackgroundRequest {
  public:
    // UI thread. `owner` holds this object; the answer is taken only while it exists.
    explicit BackgroundRequest(wxWindow* owner);
    ~BackgroundRequest();

    // UI thread. Unless a request is already waiting (then it does nothing and says false):
    // turns input off for every top-level window and runs `request` on a new thread; once it
    // has returned, input comes back, the focus returns where it was, and `take` gets the
    // answer on the UI thread. When `owner` has gone or is closing by then, neither happens.
    // `request` must not throw and reaches nothing of the window: what it needs it captures
    // as copies.
    template <typename Answer>
    bool Start(std::function<Answer()> request, std::function<void(Answer)> take) {
        return Launch(
            [request = std::move(request), take = std::move(take)]() -> std::function<void()> {
                return [take, answer = request()]() mutable { take(std::move(answer)); };
            });
    }

    // Whether a request is out and input is off for it.
    bool Waiting() const { return m_inputOff != nullptr; }

  private:
    // `work` runs on the new thread and gives what is to run on the UI thread.
    bool Launch(std::function<std::function<void()>()> work);
    // UI thread: input back on and the focus where it was.
    void End();

    wxWindow* const m_owner;
    std::unique_ptr<wxWindowDisabler> m_inputOff;
    wxWeakRef<wxWindow> m_focus;
};
