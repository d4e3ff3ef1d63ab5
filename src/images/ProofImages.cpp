#include "images/ProofImages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "base/ActivityLog.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"
#include "base/TextSplit.h"
#include "images/ImageChooser.h"
#include "images/Thumbnail.h"
#include "toolkit/PictureBox.h"

namespace {

// Runs work(0 .. count-1) on up to `threads` threads, the caller's among them, and
// returns when all have ended. Once *stop holds no further index is started.
void RunParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                 const std::atomic<bool>* stop = nullptr)
{
    std::atomic<std::size_t> next{0};
    auto drain = [&] {
        for (;;) {
            if (stop && stop->load())
                return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            work(i);
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t used = std::min<std::size_t>(threads, count);
    for (std::size_t t = 1; t < used; ++t)
        helpers.emplace_back(drain);
    drain();
    for (std::thread& helper : helpers)
        helper.join();
}

// Scaled decodes hold only a small picture each, so several run at once; full-size
// decodes hold a whole picture each and run one after another.
unsigned DecodeThreads(DecodeMode mode)
{
    if (mode == DecodeMode::FullSize)
        return 1;
    return static_cast<unsigned>(std::clamp(QThread::idealThreadCount(), 1, 4));
}

struct PlannedPreview {
    int set;
    int slot;
    std::string path;
};

// Redraws the previews of several files at once: the decodes run side by side,
// the drawing stays on the interface thread.
void ShowThumbnails(const std::vector<std::pair<PictureBox*, std::string>>& previews)
{
    for (const auto& [box, path] : previews)
        DrawLoadingText(*box);
    std::vector<ThumbnailData> data(previews.size());
    std::vector<qreal> ratios;
    for (const auto& preview : previews)
        ratios.push_back(preview.first->PixelRatio());
    RunParallel(previews.size(), DecodeThreads(DecodeMode::PreviewSize), [&](std::size_t i) {
        data[i] = PrepareThumbnail(previews[i].second, DecodeMode::PreviewSize, ratios[i]);
    });
    for (std::size_t i = 0; i < previews.size(); ++i)
        DrawThumbnail(*previews[i].first, data[i]);
}

} // namespace

// One restore. Lives on the interface thread, as a child of the main window, so
// closing the window ends it: the destructor stops the worker and joins it before
// the queued results, which die with the object, could reach anything.
class ProofImageRestore : public QObject {
public:
    ProofImageRestore(QObject* parent, ProofImages& images, std::string configPath, DecodeMode mode)
        : QObject(parent), images_(images), configPath_(std::move(configPath)), mode_(mode),
          pixelRatio_(images.complaintThumb_.PixelRatio()), // the eleven boxes share one window
          beforeSettingsRead_(images.beforeSettingsRead_)
    {
        std::copy(std::begin(images.userChoices_), std::end(images.userChoices_), choicesAtStart_);
    }

    ~ProofImageRestore() override
    {
        stop_ = true;
        if (worker_.joinable())
            worker_.join();
    }

    void Start()
    {
        worker_ = std::thread([this] { RestoreProofImages(); });
    }

    bool Finished() const { return finished_; }

private:
    using Set = ProofImages::Set;

    // The worker: files only, no shared state, no widgets.
    void RestoreProofImages()
    {
        if (beforeSettingsRead_)
            beforeSettingsRead_();
        const SavedImageSets saved = ProgramSettings(configPath_).ReadImageSets();
        std::vector<PlannedPreview> plan;
        if (!saved.complaint.empty() && QFileInfo::exists(ToQt(saved.complaint)))
            plan.push_back({static_cast<int>(Set::Complaint), 0, saved.complaint});
        for (int k = 0; k < 5; ++k) {
            const auto slot = static_cast<std::size_t>(k);
            if (!saved.sets[slot].empty())
                plan.push_back({static_cast<int>(Set::Sets), k, saved.sets[slot]});
            if (!saved.others[slot].empty())
                plan.push_back({static_cast<int>(Set::Others), k, saved.others[slot]});
        }
        QMetaObject::invokeMethod(this, [this, saved, plan] { OnSetsRead(saved, plan); }, Qt::QueuedConnection);

        RunParallel(
            plan.size(), DecodeThreads(mode_),
            [this, &plan](std::size_t i) {
                ThumbnailData data = PrepareThumbnail(plan[i].path, mode_, pixelRatio_);
                QMetaObject::invokeMethod(
                    this, [this, i, data = std::move(data)] { OnPreviewReady(i, data); }, Qt::QueuedConnection);
            },
            &stop_);
        QMetaObject::invokeMethod(this, [this] { OnDone(); }, Qt::QueuedConnection);
    }

    bool ChosenSinceStart(Set set) const
    {
        return images_.userChoices_[static_cast<int>(set)] != choicesAtStart_[static_cast<int>(set)];
    }

    void OnSetsRead(const SavedImageSets& saved, const std::vector<PlannedPreview>& plan)
    {
        if (!ChosenSinceStart(Set::Sets))
            images_.SetImagePaths = saved.sets;
        if (!ChosenSinceStart(Set::Others))
            images_.OtherProofPaths = saved.others;
        if (!ChosenSinceStart(Set::Complaint))
            images_.ComplaintImagePath = saved.complaint;
        std::fill(std::begin(images_.awaitingRestore_), std::end(images_.awaitingRestore_), false);
        for (const PlannedPreview& p : plan) {
            const auto set = static_cast<Set>(p.set);
            PictureBox& box = images_.BoxOf(set, p.slot);
            Target target{set, p.slot, !ChosenSinceStart(set), box.ClearCount()};
            if (target.live)
                DrawLoadingText(box);
            targets_.push_back(target);
        }
        ready_.resize(plan.size());
    }

    // Draws in the planned order (set 1, proof 1, set 2, ...) whatever order the
    // decodes end in.
    void OnPreviewReady(std::size_t index, const ThumbnailData& data)
    {
        if (index >= ready_.size())
            return;
        ready_[index] = data;
        while (drawn_ < ready_.size() && ready_[drawn_]) {
            const Target& t = targets_[drawn_];
            PictureBox& box = images_.BoxOf(t.set, t.slot);
            // A box the user has wiped with a new choice is theirs now.
            if (t.live && box.ClearCount() == t.clearCount)
                DrawThumbnail(box, *ready_[drawn_]);
            ready_[drawn_].reset();
            ++drawn_;
        }
    }

    void OnDone()
    {
        finished_ = true;
        deleteLater();
    }

    struct Target {
        Set set;
        int slot;
        bool live;
        unsigned clearCount;
    };

    ProofImages& images_;
    const std::string configPath_;
    const DecodeMode mode_;
    const qreal pixelRatio_;
    const std::function<void()> beforeSettingsRead_; // a copy: the worker touches nothing shared
    unsigned choicesAtStart_[ProofImages::SetCount] = {};
    std::atomic<bool> stop_{false};
    std::thread worker_;
    // Interface thread only.
    std::vector<Target> targets_;
    std::vector<std::optional<ThumbnailData>> ready_;
    std::size_t drawn_ = 0;
    bool finished_ = false;
};

ProofImages::ProofImages(PictureBox& complaintThumb, PreviewBoxes& setThumbs, PreviewBoxes& otherThumbs)
    : complaintThumb_(complaintThumb), setThumbs_(setThumbs), otherThumbs_(otherThumbs)
{
}

ProofImages::~ProofImages()
{
    delete restore_.data();
}

PictureBox& ProofImages::BoxOf(Set set, int slot)
{
    switch (set) {
    case Set::Sets:
        return setThumbs_[static_cast<std::size_t>(slot)];
    case Set::Others:
        return otherThumbs_[static_cast<std::size_t>(slot)];
    default:
        return complaintThumb_;
    }
}

void ProofImages::CreatePreviews(QWidget* window)
{
    constexpr int Size = 45;
    const auto create = [window](PictureBox& box, int x, int y, const QString& name) {
        box.Create(window, x, y, Size, Size);
        box.AutoRedraw(true);
        if (QWidget* w = box.GetHandle())
            w->setAccessibleName(name);
    };
    create(complaintThumb_, 68, 200, QStringLiteral("投诉图片预览"));
    for (std::size_t i = 0; i < 5; ++i) {
        create(setThumbs_[i], 68 + 50 * static_cast<int>(i), 250, QStringLiteral("套图预览 %1").arg(i + 1));
        create(otherThumbs_[i], 68 + 50 * static_cast<int>(i), 300, QStringLiteral("其它预览 %1").arg(i + 1));
    }
}

void ProofImages::StartRestore(QObject* owner, const std::string& configPath, DecodeMode mode)
{
    delete restore_.data();
    std::fill(std::begin(awaitingRestore_), std::end(awaitingRestore_), true);
    handOverGivenUp_ = false;
    handOverWaitStarted_ = false;
    restore_ = new ProofImageRestore(owner ? owner : QCoreApplication::instance(), *this, configPath, mode);
    restore_->Start();
}

bool ProofImages::RestoreFinished() const
{
    return !restore_ || restore_->Finished();
}

KeptImageSets ProofImages::AwaitingRestore() const
{
    return {awaitingRestore_[static_cast<int>(Set::Complaint)], awaitingRestore_[static_cast<int>(Set::Sets)],
            awaitingRestore_[static_cast<int>(Set::Others)]};
}

bool ProofImages::Awaiting() const
{
    return std::find(std::begin(awaitingRestore_), std::end(awaitingRestore_), true) != std::end(awaitingRestore_);
}

bool ProofImages::HandOverPending()
{
    if (!Awaiting() || !restore_ || handOverGivenUp_ || QuitRequested())
        return false;
    if (!std::exchange(handOverWaitStarted_, true)) {
        // Said, so a run that seems to stand still at its first link is explained.
        AppendLog("  正在读出cfg.ini里的图片，请稍候");
        // The limit goes with the restore: a new one starts a wait of its own.
        QTimer::singleShot(handOverLimitMs_, restore_.data(), [this] {
            if (!Awaiting())
                return;
            handOverGivenUp_ = true;
            AppendLog("  cfg.ini里的图片" + std::to_string(handOverLimitMs_ / 1000) + "秒内没有读出，本次使用窗口里现有的图片");
        });
    }
    return true;
}

void ProofImages::ChooseImageList(const ProgramSettings& settings, Set set, ImageSlots& list, PreviewBoxes& boxes)
{
    const std::string chosen = ImageChooser(settings).Choose(ImageCount::Several);
    if (chosen.empty())
        return;
    // Five more line ends: the chosen files in dialog order, then empty pieces.
    const std::vector<std::string> pieces = SplitCrLf(chosen + "\r\n\r\n\r\n\r\n\r\n");
    std::vector<std::pair<PictureBox*, std::string>> previews;
    for (std::size_t k = 0; k < list.size(); ++k) {
        list[k] = pieces[k];
        boxes[k].Clear();
        if (!pieces[k].empty())
            previews.emplace_back(&boxes[k], pieces[k]);
    }
    NoteUserChoice(set);
    ShowThumbnails(previews);
}

void ProofImages::ChooseComplaintImage(const ProgramSettings& settings)
{
    const std::string path = ImageChooser(settings).Choose(ImageCount::One);
    // Also a cancel empties the path; the preview then still shows the old picture.
    ComplaintImagePath = path;
    NoteUserChoice(Set::Complaint);
    if (path.empty())
        return;
    complaintThumb_.Clear();
    ShowThumbnail(complaintThumb_, path);
}

void ProofImages::ChooseSetImages(const ProgramSettings& settings)
{
    ChooseImageList(settings, Set::Sets, SetImagePaths, setThumbs_);
}

void ProofImages::ChooseOtherProofs(const ProgramSettings& settings)
{
    ChooseImageList(settings, Set::Others, OtherProofPaths, otherThumbs_);
}
