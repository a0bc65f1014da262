#include "page4.h"

#include "my_frame.h"

Page4::Page4(MyFrame* frame) : PageBase(frame) {
    txt1 = MakePageText(Msg::Downloading_and_Updating_Software, 16);
    txt2 = MakePageText(Msg::Please_wait, 14);
    gauge =
        MakeGauge(wxPoint(147, 240), wxColour("#edb71e"), wxColour("#4B9DD6"), wxColour("#89AEDC"));
    gauge->ShowPercentage(true);
    cancel = MakePlainButton(Msg::CANCEL);
    Bind(wxEVT_BUTTON, &Page4::OnCancel, this, cancel->GetId());

    AddSpacer(145);
    AddCentred(txt1);
    AddSpacer(20);
    AddCentred(txt2);
    AddSpacer(100);
    AddCentred(cancel);
}

void Page4::StartDownloadWorker() {
    ++downloadWorkersStarted;
}

void Page4::ResetGaugeProgress(std::int64_t range) {
    gauge_value = 0;
    gauge->SetRange(range);
    gauge->SetValue(0);
    gauge->Redraw();
}

void Page4::SetGaugeProgress(std::int64_t amount) {
    gauge_value += amount;
    if (gauge_value <= gauge->GetRange()) {
        gauge->SetValue(gauge_value);
        gauge->Redraw();
    }
}

void Page4::OnCancel(wxCommandEvent&) {
    frame->Close(true);
}
