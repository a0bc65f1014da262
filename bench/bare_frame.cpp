// The least a wx program can show: a frame of the main window's size, centred, that paints one
// colour, the START button's. The start-up benchmark times it against the real program.
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

namespace {

class BareApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(615, 460));
        frame->Bind(wxEVT_PAINT, [frame](wxPaintEvent&) {
            wxPaintDC dc(frame);
            dc.SetBackground(wxBrush(wxColour("#EDB71E")));
            dc.Clear();
        });
        frame->Centre();
        frame->Show(true);
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
