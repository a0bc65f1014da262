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
// page's texts are asked again once the window is realised. Each font is made for the
// context once too: under Windows a graphics font is a GDI+ font, made from a device context
// and a native font of its own each time, for the five fonts of about thirty labels.
class MeasuringContext : public wxModule {
  public:
    bool OnInit() override { return true; }
    void OnExit() override {
        s_fonts.clear();
        s_context.reset();
        s_sizes.clear();
    }

    static wxSize Measure(const wxString& text, const wxFont& font) {
        const wxString fontKey = font.GetNativeFontInfoDesc();
        const auto key = std::make_pair(text, fontKey);
        const auto known = s_sizes.find(key);
        if (known != s_sizes.end()) {
            return known->second;
        }
        if (!s_context) {
            s_context.reset(wxGraphicsRenderer::GetDefaultRenderer()->CreateMeasuringContext());
        }
        auto made = s_fonts.find(fontKey);
        if (made == s_fonts.end()) {
            made = s_fonts.emplace(fontKey, s_context->CreateFont(font, *wxBLACK)).first;
        }
        s_context->SetFont(made->second);
        wxDouble width = 0, height = 0;
        s_context->GetTextExtent(text, &width, &height);
        // As wxGCDC rounds the extents it reports.
        const wxSize size(wxRound(width), wxRound(height));
        s_sizes.emplace(key, size);
        return size;
    }

  private:
    static std::unique_ptr<wxGraphicsContext> s_context;
    static std::map<wxString, wxGraphicsFont> s_fonts;  // by the font's description
    static std::map<std::pair<wxString, wxString>, wxSize> s_sizes;

    wxDECLARE_DYNAMIC_CLASS(MeasuringContext);
};

std::unique_ptr<wxGraphicsContext> MeasuringContext::s_context;
std::map<wxString, wxGraphicsFont> MeasuringContext::s_fonts;
std::map<std::pair<wxString, wxString>, wxSize> MeasuringContext::s_sizes;

wxIMPLEMENT_DYNAMIC_CLASS(MeasuringContext, wxModule);

}  // namespace

wxSize MeasureText(const wxString& text, const wxFont& font) {
    return MeasuringContext::Measure(text, font);
}
