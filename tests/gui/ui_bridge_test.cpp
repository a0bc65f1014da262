// How background threads reach a window, and the networkError notifier.
#include <wx/frame.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gui_fixture.h"
#include "notifier.h"
#include "ui_bridge.h"

namespace {

// Pins down on which thread a callback runs, and when. WindowLink::Post only queues a call; it
// runs once the test's own thread, the UI thread, processes events, and is dropped if the window
// has gone by then. Notifier::Raise calls its subscribers before it returns, on the raising
// thread, while their Subscription lives. Window tests end by processing events, since Destroy
// deletes a frame only at idle time.
TEST(WindowLinkTest, PostedCallsRunOnTheUiThreadInPostingOrder) {
    auto* window = new wxFrame(nullptr, wxID_ANY, "target");
    const auto link = WindowLink::For(window);
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<int> order;
    bool allOnUiThread = true;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            // i is copied because the call runs after the loop has moved on.
            link->Post([&, i] {
                order.push_back(i);
                allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
            });
        }
    });
    // The UI thread is blocked here, so a Post that waited for its call to run would hang the
    // test.
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return order.size() == 50; }));
    EXPECT_TRUE(allOnUiThread);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
    }
    window->Destroy();
    ProcessEvents();
}

TEST(WindowLinkTest, CallsPostedForAGoneOrClosingWindowAreDropped) {
    struct {
        const char* name;
        bool deleteBeforeRun;  // else only closed (deleted later, at idle time)
    } const cases[] = {{"deleted", true}, {"closing", false}};
    for (const auto& c : cases) {
        auto* window = new wxFrame(nullptr, wxID_ANY, "target");
        auto* child = new wxWindow(window, wxID_ANY);
        const auto link = WindowLink::For(window);
        int ran = 0;
        std::thread([&] { link->Post([&] { ++ran; }); }).join();
        // A child's destruction must not be taken for the window's own.
        child->Destroy();
        if (c.deleteBeforeRun) {
            delete window;
        } else {
            window->Close(true);
        }
        // The call was queued before the window went; this yield is where it would run if it were
        // not dropped.
        wxYield();
        EXPECT_EQ(ran, 0) << c.name;
        ProcessEvents();
    }
}

// wx passes a child's destroy event up to its parent, so the link must tell whose it is.
TEST(WindowLinkTest, ChildDestructionDoesNotCutTheLink) {
    auto* window = new wxFrame(nullptr, wxID_ANY, "target");
    auto* child = new wxWindow(window, wxID_ANY);
    const auto link = WindowLink::For(window);
    delete child;
    int ran = 0;
    link->Post([&] { ++ran; });
    EXPECT_TRUE(WaitFor([&] { return ran == 1; }));
    window->Destroy();
    ProcessEvents();
}

TEST(NotifierTest, SubscribersRunAtOnceOnTheRaisingThread) {
    Notifier notifier;
    std::atomic<int> calls{0};
    std::thread::id ranOn;
    auto subscription = notifier.Subscribe("networkError", [&] {
        ++calls;
        ranOn = std::this_thread::get_id();
    });
    notifier.Raise("somethingElse");
    EXPECT_EQ(calls, 0);
    std::thread::id raiser;
    std::thread([&] {
        raiser = std::this_thread::get_id();
        notifier.Raise("networkError");
        EXPECT_EQ(calls, 1);
    }).join();
    EXPECT_EQ(ranOn, raiser);
}

// The first raise reaches both subscribers and the second only keep's, so the counts end at 2 and
// 1.
TEST(NotifierTest, DestroyedSubscriptionIsNotCalled) {
    Notifier notifier;
    int first = 0, second = 0;
    auto keep = notifier.Subscribe("networkError", [&] { ++first; });
    {
        auto gone = notifier.Subscribe("networkError", [&] { ++second; });
        notifier.Raise("networkError");
    }
    notifier.Raise("networkError");
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
}

// The moved-from source is destroyed before the raise: 0 calls would mean it ended the
// subscription, 2 that the move doubled it.
TEST(NotifierTest, MovedSubscriptionStaysSubscribedOnce) {
    Notifier notifier;
    int calls = 0;
    Notifier::Subscription target;
    {
        auto source = notifier.Subscribe("networkError", [&] { ++calls; });
        target = std::move(source);
    }
    notifier.Raise("networkError");
    EXPECT_EQ(calls, 1);
}

}  // namespace
