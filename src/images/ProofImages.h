#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <string>

#include "base/ProgramSettings.h"

class PictureBox;
class ProofImageRestore;
class QObject;
class QWidget;
enum class DecodeMode;

// The three proof image sets (one complaint image, five set images, five other
// proofs) and their eleven 45 x 45 previews. Interface thread only.
class ProofImages {
public:
    using PreviewBoxes = std::array<PictureBox, 5>;
    ProofImages(PictureBox& complaintThumb, PreviewBoxes& setThumbs, PreviewBoxes& otherThumbs);
    ~ProofImages();
    ProofImages(const ProofImages&) = delete;
    ProofImages& operator=(const ProofImages&) = delete;

    std::string ComplaintImagePath;
    ImageSlots SetImagePaths;
    ImageSlots OtherProofPaths;

    // Creates the eleven preview boxes in the window, where the main window lays them out.
    void CreatePreviews(QWidget* window);

    // Restores the three sets from the settings file and previews them.
    //
    // A worker thread reads the settings file and decodes the pictures; it touches
    // neither these sets nor any widget. Its results are handed to the interface
    // thread, which alone writes the sets and draws, so the sets need no lock. A set
    // the user has chosen meanwhile is kept, and a box wiped by a choice is not drawn
    // over. The window is usable at once; when owner (the main window) goes, the
    // worker stops and is waited for, at most for the picture being decoded.
    void StartRestore(QObject* owner, const std::string& configPath, DecodeMode mode);
    // True once the last restore has drawn everything (or when none was started).
    bool RestoreFinished() const;
    // The sets whose saved paths a started restore has not handed over yet (and the
    // user has not chosen since): they hold nothing of the file's, so a save must
    // leave the file's values of them alone.
    KeptImageSets AwaitingRestore() const;
    // True while the last restore has not handed the saved paths over and the wait for
    // them has not ended: a run started at once waits for them before it takes the
    // window's inputs. The first call that finds it so starts the wait, with a log line;
    // HandOverLimitMs later it is given up (with a log line; false from then on, also
    // for later runs). The window going or the program asked to end ends it too.
    bool HandOverPending();
    int HandOverLimitMs() const { return handOverLimitMs_; }
    void SetHandOverLimitMs(int ms) { handOverLimitMs_ = ms; }
    // Runs on the worker of each restore started from now on, before it reads the
    // settings file: tests hold a restore there, as a slow disk would, to show what
    // becomes of a choice made before the settings arrive. Empty: nothing runs.
    void SetBeforeSettingsRead(std::function<void()> hook) { beforeSettingsRead_ = std::move(hook); }

    // Click handlers of the three image links; the settings file remembers the folder
    // the images came from.
    void ChooseComplaintImage(const ProgramSettings& settings);
    void ChooseSetImages(const ProgramSettings& settings);
    void ChooseOtherProofs(const ProgramSettings& settings);

private:
    friend class ProofImageRestore;
    enum class Set { Complaint, Sets, Others };
    static constexpr int SetCount = 3;

    PictureBox& BoxOf(Set set, int slot);
    bool Awaiting() const; // a set still waits for the restore's hand-over
    void NoteUserChoice(Set set)
    {
        ++userChoices_[static_cast<int>(set)];
        awaitingRestore_[static_cast<int>(set)] = false;
    }
    void ChooseImageList(const ProgramSettings& settings, Set set, ImageSlots& list, PreviewBoxes& boxes);

    PictureBox& complaintThumb_;
    PreviewBoxes& setThumbs_;
    PreviewBoxes& otherThumbs_;
    // How often the user has chosen each set; a restore leaves alone a set chosen
    // after it started.
    unsigned userChoices_[SetCount] = {};
    bool awaitingRestore_[SetCount] = {};
    QPointer<ProofImageRestore> restore_;
    int handOverLimitMs_ = 30000; // a settings file on a disk slower than that is given up on
    bool handOverGivenUp_ = false;
    bool handOverWaitStarted_ = false;
    std::function<void()> beforeSettingsRead_;
};
