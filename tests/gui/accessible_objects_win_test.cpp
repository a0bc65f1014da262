// The window as a Windows screen reader reads it: each owner-drawn control's object through
// MSAA, asked for as an assistive program asks (AccessibleObjectFromWindow on the control's
// window), START pressed through its default action, and the events a screen reader receives
// through a WinEvent hook when a page shows or a status changes.
#include <oleacc.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "access_texts.h"
#include "fault_texts.h"
#include "gui_fixture.h"
#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"
#include "spoken_page.h"

namespace {

struct ComRelease {
    // unique_ptr calls its deleter only for a non-null pointer, so Release needs no check here.
    void operator()(IUnknown* object) const { object->Release(); }
};
using AccessiblePtr = std::unique_ptr<IAccessible, ComRelease>;

// IID_IAccessible spelled out: the MinGW import libraries of oleacc and uuid both define the
// symbol, and a reference to it links it twice.
const IID kAccessibleInterface = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The caller owns the returned reference and the smart pointer gives it back. A failed request is
// recorded by EXPECT_EQ without ending the test, so the result can be null.
AccessiblePtr ObjectOf(wxWindow* window) {
    IAccessible* object = nullptr;
    const HRESULT result =
        AccessibleObjectFromWindow(static_cast<HWND>(window->GetHandle()), OBJID_CLIENT,
                                   kAccessibleInterface, reinterpret_cast<void**>(&object));
    EXPECT_EQ(result, S_OK);
    return AccessiblePtr(object);
}

// The MSAA getters take a child id in a VARIANT. CHILDID_SELF asks about the object itself, not
// one of the simple elements inside it.
VARIANT Self() {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// A BSTR answer as UTF-8; "(none)" when there is none.
std::string Take(HRESULT result, BSTR text) {
    // Compared with S_OK, not tested with SUCCEEDED: MSAA answers S_FALSE, a success code, when an
    // object has no such property. An empty but non-null string passes this check and comes back
    // as "", distinct from "(none)".
    if (result != S_OK || !text) {
        return "(none)";
    }
    const std::string utf8 = wxString(text).utf8_string();
    // The getter hands its string over to the caller, so it is freed once the UTF-8 copy exists.
    SysFreeString(text);
    return utf8;
}

std::string Name(IAccessible* object) {
    BSTR name = nullptr;
    // The result is stored before Take is called. Written as a single call, the arguments could be
    // evaluated in either order, and the string pointer might be read while still null.
    const HRESULT result = object->get_accName(Self(), &name);
    return Take(result, name);
}

std::string Value(IAccessible* object) {
    BSTR value = nullptr;
    const HRESULT result = object->get_accValue(Self(), &value);
    return Take(result, value);
}

long Role(IAccessible* object) {
    VARIANT role;
    VariantInit(&role);
    // MSAA also lets a role be a string. Anything but a VT_I4 becomes -1, which matches none of
    // the expected roles.
    if (object->get_accRole(Self(), &role) != S_OK || role.vt != VT_I4) {
        return -1;
    }
    return role.lVal;
}

long State(IAccessible* object) {
    VARIANT state;
    VariantInit(&state);
    if (object->get_accState(Self(), &state) != S_OK || state.vt != VT_I4) {
        return -1;
    }
    return state.lVal;
}

std::string Description(IAccessible* object) {
    BSTR description = nullptr;
    const HRESULT result = object->get_accDescription(Self(), &description);
    return Take(result, description);
}

// Expected texts come from the message table passed in, so the comparisons follow the language the
// frame uses instead of fixed English.
std::string Trimmed(Msg key, const MessageTable& table) {
    return SpokenText(wxString::FromUTF8(Text(table, key))).utf8_string();
}

class AccessibleObjectsTest : public GuiTest {};

TEST_F(AccessibleObjectsTest, EachControlAnswersWithItsRoleNameAndValue) {
    OpenFrame();
    const MessageTable& t = *frame->uni;
    frame->page4->ResetGaugeProgress(100);
    // 62 after a reset with 100 is what the download gauge's case below expects to hear as "62%".
    frame->page4->SetGaugeProgress(62);
    const struct {
        wxWindow* control;
        long role;
        std::string name;
        std::string value;
        bool focusable;
    } cases[] = {
        {frame->page1->txt1, ROLE_SYSTEM_STATICTEXT, Trimmed(Msg::Welcome_to_your_Coordinator, t),
         "(none)", false},
        {frame->page1->start, ROLE_SYSTEM_PUSHBUTTON, Trimmed(Msg::START, t), "(none)", true},
        // Busy: no value a screen reader could speak as progress.
        {frame->page2->checking_gauge, ROLE_SYSTEM_PROGRESSBAR, CheckingGaugeName(t), "(none)",
         false},
        {frame->page4->gauge, ROLE_SYSTEM_PROGRESSBAR, DownloadGaugeName(t), "62%", false},
        {frame->page4->cancel, ROLE_SYSTEM_PUSHBUTTON, Trimmed(Msg::CANCEL, t), "(none)", true},
        {frame->page5->txt3, ROLE_SYSTEM_STATICTEXT,
         Trimmed(Msg::Plug_your_Coordinator_into_a_USB_port, t), "(none)", false},
        {frame->page6->continueBtn, ROLE_SYSTEM_PUSHBUTTON, Trimmed(Msg::CONTINUE, t), "(none)",
         true},
        {frame->page7->txt1, ROLE_SYSTEM_STATICTEXT,
         Trimmed(Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error, t),
         "(none)", false},
    };
    for (const auto& c : cases) {
        // All cases share the same checks, so a failure needs the control's expected name to tell
        // which one it was.
        SCOPED_TRACE(c.name);
        const AccessiblePtr object = ObjectOf(c.control);
        ASSERT_TRUE(object);
        EXPECT_EQ(Role(object.get()), c.role);
        EXPECT_EQ(Name(object.get()), c.name);
        EXPECT_EQ(Value(object.get()), c.value);
        // The state is a set of flags. Only the focusable bit is compared, so others, such as
        // focused, may differ without failing the case.
        EXPECT_EQ((State(object.get()) & STATE_SYSTEM_FOCUSABLE) != 0, c.focusable);
    }
}

TEST_F(AccessibleObjectsTest, StartsDefaultActionShowsTheCheckingPage) {
    OpenFrame();
    const AccessiblePtr start = ObjectOf(frame->page1->start);
    ASSERT_TRUE(start);
    BSTR action = nullptr;
    const HRESULT named = start->get_accDefaultAction(Self(), &action);
    EXPECT_EQ(Take(named, action), "Press");
    EXPECT_EQ(start->accDoDefaultAction(Self()), S_OK);
    // Waited for instead of checked at once, so it holds whether the page changes inside the call
    // above or later from the event loop.
    EXPECT_TRUE(WaitFor([this] { return ShownPage(frame) == 2; }));
}

// What a screen reader receives: every WinEvent of this process, each with the name and the
// description of the object it is about, asked for as a screen reader asks
// (AccessibleObjectFromEvent) when the event arrives.
struct WinEvent {
    DWORD event;
    std::string name;
    std::string description;
};

// The hook's callback has no parameter for user data, so it finds the vector to fill through this
// pointer. It is null while no probe exists, and it holds one vector, so only one probe may live
// at a time.
std::vector<WinEvent>* recorded = nullptr;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId,
                         DWORD, DWORD) {
    IAccessible* object = nullptr;
    VARIANT child;
    VariantInit(&child);
    // Events that arrive without a probe, or whose object can no longer be fetched, are dropped.
    if (!recorded ||
        AccessibleObjectFromEvent(window, objectId, childId, &object, &child) != S_OK) {
        return;
    }
    const AccessiblePtr held(object);
    BSTR name = nullptr;
    // Asked with the child the event came with, not Self(), because an event may concern an
    // element inside the object.
    const HRESULT named = object->get_accName(child, &name);
    BSTR description = nullptr;
    const HRESULT described = object->get_accDescription(child, &description);
    recorded->push_back({event, Take(named, name), Take(described, description)});
}

class WinEventProbe {
  public:
    // Out-of-context events are delivered through the message loop of the thread that set the
    // hook. The callback therefore needs no lock, runs only while that thread processes messages,
    // and cannot come between setting the hook and setting the pointer.
    WinEventProbe()
        : m_hook(SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnWinEvent, GetCurrentProcessId(),
                                 0, WINEVENT_OUTOFCONTEXT)) {
        recorded = &events;
    }
    ~WinEventProbe() {
        // Cleared so that no later callback can write to a vector that is being destroyed. The
        // probe must be destroyed on the thread that made it, as UnhookWinEvent requires.
        recorded = nullptr;
        if (m_hook) {
            UnhookWinEvent(m_hook);
        }
    }
    // A copy's destructor would remove the same hook and clear the pointer while the first probe
    // still needs both.
    WinEventProbe(const WinEventProbe&) = delete;
    WinEventProbe& operator=(const WinEventProbe&) = delete;

    bool Hooked() const { return m_hook != nullptr; }
    // Searches everything recorded since the probe was made, so order and repeats do not matter.
    // An empty description matches any description.
    bool Saw(DWORD event, const std::string& name, const std::string& description = "") const {
        for (const WinEvent& e : events) {
            if (e.event == event && e.name == name &&
                (description.empty() || e.description == description)) {
                return true;
            }
        }
        return false;
    }
    std::string Seen() const {
        std::string all;
        for (const WinEvent& e : events) {
            // Event numbers are printed in decimal: EVENT_OBJECT_NAMECHANGE, 0x800C, appears as
            // 32780.
            all += "  " + std::to_string(e.event) + " '" + e.name + "' '" + e.description + "'\n";
        }
        return all;
    }

    std::vector<WinEvent> events;

  private:
    HWINEVENTHOOK m_hook;
};

std::string Heading(std::vector<Msg> keys, const MessageTable& table) {
    std::vector<wxString> lines;
    for (Msg key : keys) {
        lines.push_back(wxString::FromUTF8(Text(table, key)));
    }
    return SpokenSentence(lines).utf8_string();
}

TEST_F(AccessibleObjectsTest, AShownPageRaisesAnEventNamingItsHeading) {
    OpenFrame();
    const MessageTable& t = *frame->uni;
    const struct {
        // Counted from 1, so page 7 is element 6 of Pages.
        int page;
        std::string heading;
    } cases[] = {
        {7, Heading({Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error}, t)},
        {3, Heading({Msg::A_newer_version_of_this_update, Msg::tool_is_available}, t)},
        {5, Heading({Msg::The_Coordinator_Firmware_Update, Msg::Tool_is_now_up_to_date}, t)},
    };
    for (const auto& c : cases) {
        // A fresh probe for each case, hooked before the page is shown, keeps an earlier page's
        // events from satisfying this one.
        WinEventProbe probe;
        ASSERT_TRUE(probe.Hooked());
        ShowStill(frame, c.page);
        EXPECT_TRUE(WaitFor([&] { return probe.Saw(EVENT_OBJECT_NAMECHANGE, c.heading); }))
            << "page " << c.page << "; seen:\n"
            << probe.Seen();
        // The pane answers as a screen reader then asks it.
        const AccessiblePtr pane = ObjectOf(Pages(frame)[c.page - 1]);
        EXPECT_EQ(Role(pane.get()), ROLE_SYSTEM_PANE);
        EXPECT_EQ(Name(pane.get()), c.heading);
    }
}

TEST_F(AccessibleObjectsTest, PageFoursStatusReachesTheFocusedButtonsDescription) {
    OpenFrame();
    ShowStill(frame, 4);
    frame->page4->cancel->SetFocus();
    const std::string waiting =
        SpokenText(wxString::FromUTF8(Text(FaultTextsFor(*frame->uni),
                                           FaultMsg::Waiting_for_another_copy_of_the_updater)))
            .utf8_string();
    const std::string cancel = Trimmed(Msg::CANCEL, *frame->uni);
    // Made after the page is shown and the focus is set, so what it records starts with the status
    // change.
    WinEventProbe probe;
    ASSERT_TRUE(probe.Hooked());
    frame->page4->ShowWaitingForOtherCopy(true);
    // Name and description must match in the same event, which ties the status text to CANCEL and
    // not to some other object.
    EXPECT_TRUE(WaitFor([&] { return probe.Saw(EVENT_OBJECT_DESCRIPTIONCHANGE, cancel, waiting); }))
        << probe.Seen();
    EXPECT_EQ(Description(ObjectOf(frame->page4->cancel).get()), waiting);
}

}  // namespace
