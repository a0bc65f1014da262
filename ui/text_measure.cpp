#include "text_measure.h"

#include <wx/graphics.h>
#include <wx/module.h>

#include <memory>

namespace {

// Creating a device context and a graphics context for each label cost more than measuring
// it; the one context lives from its first use until wx cleans up, before the display goes.
class MeasuringContext : public wxModule {
  public:
    bool OnInit() override { return true; }
    void OnExit() override { s_context.reset(); }

    static wxGraphicsContext& Get() {
        if (!s_context) {
            s_context.reset(wxGraphicsRenderer::GetDefaultRenderer()->CreateMeasuringContext());
        }
        return *s_context;
    }

  private:
    static std::unique_ptr<wxGraphicsContext> s_context;

    wxDECLARE_DYNAMIC_CLASS(MeasuringContext);
};

std::unique_ptr<wxGraphicsContext> MeasuringContext::s_context;

wxIMPLEMENT_DYNAMIC_CLASS(MeasuringContext, wxModule);

}  // namespace

wxSize MeasureText(const wxString& text, const wxFont& font) {
    wxGraphicsContext& context = MeasuringContext::Get();
    context.SetFont(font, *wxBLACK);
    wxDouble width = 0, height = 0;
    context.GetTextExtent(text, &width, &height);
    // As wxGCDC rounds the extents it reports.
    return wxSize(wxRound(width), wxRound(height));
}
