#pragma once

#include "base/ProgramSettings.h"
#include "run/UploadHandOver.h"

// At the fast pace, the least time between two actions on the page (clicks, uploads,
// page changes): no faster than a quick person.
constexpr int ActionGapMs = 150;

// How long the run waits for things before it gives up on them.
struct RunLimits {
    int complaintImageWaitMs = 120000; // the complaint image shows on the page
    int proofUploadWaitMs = 300000;    // the set images and other proofs all show
    int pageWaitMs = 60000;            // a page completes
    int chooserWaitMs = 30000;         // an opened chooser gets its file
    int chooserOpenMs = 1500;          // a click opens its chooser
    int scriptCallMs = 5000;           // a page script answers
    int uploadStallMs = 30000;         // an upload shows no progress before it is sent again (fast pace: half)
    int loadRetryPauseMs = 5000;       // a complaint form that failed in passing is asked for again after this
};

// The state of the complaint run: whether one is active, whether it was asked to
// stop, its limits, and the hand-over of files to the page's choosers. The main
// window owns one; tests build their own with short limits.
class RunControl {
public:
    explicit RunControl(RunLimits limits = {}) : limits_(limits) {}
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    RunLimits& Limits() { return limits_; }
    const RunLimits& Limits() const { return limits_; }

    // A run is in progress (only one can be).
    bool Active() const { return active_; }
    void SetActive(bool active)
    {
        active_ = active;
        if (active)
            stopRequested_ = false;
    }

    // Ends the active run at its next wait. A quit of the program stops it too.
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const;

    // The run's pace (the settings file's choice; Default unless set).
    Pacing GetPacing() const { return pacing_; }
    void SetPacing(Pacing pacing)
    {
        pacing_ = pacing;
        Uploads.SetAnswerDelay(pacing == Pacing::Fast ? 0 : UploadHandOver::ChooserAnswerDelayMs);
    }

    // Which complaint image each link is filed with (the settings file's choice; PerLink unless set).
    EvidenceUse GetEvidenceUse() const { return evidenceUse_; }
    void SetEvidenceUse(EvidenceUse use) { evidenceUse_ = use; }

    UploadHandOver Uploads;

private:
    RunLimits limits_;
    bool active_ = false;
    bool stopRequested_ = false;
    Pacing pacing_ = Pacing::Default;
    EvidenceUse evidenceUse_ = EvidenceUse::PerLink;
};
