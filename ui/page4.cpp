#include "page4.h"

#include <filesystem>

#include "access_texts.h"
#include "fault_texts.h"
#include "my_frame.h"
#include "page4_events.h"

Page4::Page4(MyFrame* frame) : PageBase(frame, false) {
    txt1 = MakePageText(Msg::Downloading_and_Updating_Software, 16);
    txt2 = MakePageText(Msg::Please_wait, 14);
    gauge =
        MakeGauge(wxPoint(147, 240), wxColour("#edb71e"), wxColour("#4B9DD6"), wxColour("#89AEDC"));
    gauge->ShowPercentage(true);
    gauge->SetAccessibleName(wxString::FromUTF8(DownloadGaugeName(*frame->uni)));
    cancel = MakePlainButton(Msg::CANCEL);
    Bind(wxEVT_BUTTON, &Page4::OnCancel, this, cancel->GetId());
    // The line under the heading is the download's status; it changes while the focus stays
    // on CANCEL, so CANCEL carries it for screen readers.
    cancel->SetStatus(txt2->GetLabel());
    SetSpokenTexts({txt1}, {{txt2}});

    AddSpacer(145);
    AddCentred(txt1);
    AddSpacer(20);
    AddCentred(txt2);
    AddSpacer(100);
    AddCentred(cancel);
}

void Page4::Relabel() {
    gauge->SetAccessibleName(wxString::FromUTF8(DownloadGaugeName(*frame->uni)));
    ResetGaugeProgress(100);
    PageBase::Relabel();
    cancel->SetStatus(txt2->GetLabel());
}

void Page4::StartDownloadWorker() {
    DownloadSettings settings{static_cast<const UpdateState&>(*frame), frame->sysstr,
                              std::filesystem::u8path(frame->updateToolPath),
                              HttpsOptions{frame->extraCaFile, downloadTimeout}, downloadPause};
    settings.manifest = frame->releaseManifest;
    download_thread =
        DownloadWorker::Start(std::move(settings), std::make_shared<Page4Events>(this));
}

void Page4::ResetGaugeProgress(std::int64_t range) {
    gauge_value = 0;
    gauge->SetRange(range);
    gauge->SetValue(0);
    gauge->Redraw();
}

void Page4::ShowWaitingForOtherCopy(bool waiting) {
    const char* text = waiting ? Text(FaultTextsFor(*frame->uni),
                                      FaultMsg::Waiting_for_another_copy_of_the_updater)
                               : Text(*frame->uni, Msg::Please_wait);
    txt2->SetLabel(wxString::FromUTF8(text));
    cancel->SetStatus(txt2->GetLabel());
    AnnounceTexts();
    if (waiting) {
        gauge_value = 0;
        gauge->SetValue(0);
        gauge->Redraw();
    }
    // A label of another width is centred anew.
    Layout();
}

void Page4::SetGaugeProgress(std::int64_t amount) {
    gauge_value += amount;
    if (gauge_value <= gauge->GetRange()) {
        gauge->SetValue(gauge_value);
        // Painted with the next paint, not now: a repaint per call kept the UI thread so busy
        // during a fast download that its timers stalled for tenths of a second.
        gauge->Refresh();
    }
}

void Page4::OnCancel(wxCommandEvent&) {
    frame->Close(true);
}
