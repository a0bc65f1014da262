#include "text_measure.h"

#include <wx/graphics.h>
#include <wx/module.h>

#include <map>
#include <memory>
#include <utility>

namespace {

// Creating a device context and a graphics context for each label cost more than measuring
// it; the one context lives from its first use until wx cleans up, before the display goes.
// The same label in the same font is measured once: several pages share texts, and a shown
// page's texts are asked again once the window is realised.
class MeasuringContext : public wxModule {
  public:
    bool OnInit() override { return true; }
    void OnExit() override {
        s_context.reset();
        s_sizes.clear();
    }

    static wxSize Measure(const wxString& text, const wxFont& font) {
        const auto key = std::make_pair(text, font.GetNativeFontInfoDesc());
        const auto known = s_sizes.find(key);
        if (known != s_sizes.end()) {
            return known->second;
        }
        if (!s_context) {
            s_context.reset(wxGraphicsRenderer::GetDefaultRenderer()->CreateMeasuringContext());
        }
        s_context->SetFont(font, *wxBLACK);
        wxDouble width = 0, height = 0;
        s_context->GetTextExtent(text, &width, &height);
        // As wxGCDC rounds the extents it reports.
        const wxSize size(wxRound(width), wxRound(height));
        s_sizes.emplace(key, size);
        return size;
    }

  private:
    static std::unique_ptr<wxGraphicsContext> s_context;
    static std::map<std::pair<wxString, wxString>, wxSize> s_sizes;

    wxDECLARE_DYNAMIC_CLASS(MeasuringContext);
};

std::unique_ptr<wxGraphicsContext> MeasuringContext::s_context;
std::map<std::pair<wxString, wxString>, wxSize> MeasuringContext::s_sizes;

wxIMPLEMENT_DYNAMIC_CLASS(MeasuringContext, wxModule);

}  // namespace

wxSize MeasureText(const wxString& text, const wxFont& font) {
    return MeasuringContext::Measure(text, font);
}
