#include "find/PageScroller.h"

#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <utility>

namespace {

// What scrolls the page: the document, or when it does not (a page that keeps its
// body still and scrolls a box the size of the window), the largest box that does,
// kept for later calls while it stays on the page.
#define SCROLLER                                                                             \
    "function scroller() {\n"                                                                \
    "  var root = document.scrollingElement || document.documentElement;\n"                  \
    "  if (!root || root.scrollHeight > root.clientHeight + 2) return root;\n"               \
    "  var kept = window.finderScroller;\n"                                                 \
    "  if (kept && kept.isConnected && kept.scrollHeight > kept.clientHeight + 2) return kept;\n" \
    "  var best = null, all = document.body ? document.body.getElementsByTagName('*') : [];\n" \
    "  for (var i = 0; i < all.length; ++i) {\n"                                            \
    "    var box = all[i];\n"                                                               \
    "    if (box.clientHeight < 100 || box.scrollHeight <= box.clientHeight + 2) continue;\n" \
    "    var overflow = getComputedStyle(box).overflowY;\n"                                 \
    "    if (overflow !== 'auto' && overflow !== 'scroll') continue;\n"                     \
    "    if (!best || box.clientWidth * box.clientHeight > best.clientWidth * best.clientHeight) best = box;\n" \
    "  }\n"                                                                                 \
    "  window.finderScroller = best;\n"                                                     \
    "  return best || root;\n"                                                              \
    "}\n"

// One step: most of a view, so that everything passes through the view on the way down.
// The token is set once the page has drawn two frames after the step: by then its scroll
// events have fired and its observers have seen what came into view.
const char* const StepScript = SCROLLER
    "var element = scroller();\n"
    "if (!element) return null;\n"
    "var before = element.scrollTop;\n"
    "element.scrollTop = before + Math.max(100, Math.floor(element.clientHeight * 0.8));\n"
    "var token = String(Math.random());\n"
    "requestAnimationFrame(function () { requestAnimationFrame(function () { window.finderFrame = token; }); });\n"
    "return {moved: element.scrollTop !== before, token: token};";

const char* const FrameScript = "return window.finderFrame === args[0];";

// What tells whether the page is still changing. Pictures count as loading when drawn
// larger than a dot and not far below the view: a hidden one never loads, a counting pixel
// may hang for as long as the page is open, and those far below wait for a reader.
const char* const LookScript = SCROLLER
    "var element = scroller();\n"
    "if (!element) return null;\n"
    "var reach = window.innerHeight, loading = 0, images = document.images;\n"
    "for (var i = 0; i < images.length; ++i) {\n"
    "  var image = images[i];\n"
    "  if (image.complete) continue;\n"
    "  var box = image.getBoundingClientRect();\n"
    "  if (box.width <= 4 && box.height <= 4) continue;\n"
    "  if (box.top <= 2 * reach) ++loading;\n"
    "}\n"
    "var atEnd = element.scrollTop + element.clientHeight >= element.scrollHeight - 2;\n"
    "return {loading: loading, height: element.scrollHeight, images: images.length,\n"
    "        nodes: document.getElementsByTagName('*').length, atEnd: atEnd,\n"
    "        sources: Array.prototype.map.call(images, function (i) { return i.currentSrc; }).join('\\n').length};";

#undef SCROLLER

QVariantList ShapeOf(const QVariantMap& look)
{
    return {look.value(QStringLiteral("height")), look.value(QStringLiteral("images")),
            look.value(QStringLiteral("nodes")), look.value(QStringLiteral("sources"))};
}

} // namespace

PageScroller::PageScroller(DocumentRef document, ReadLimits limits) : document_(std::move(document)), limits_(std::move(limits))
{
    document_.SetCallLimit(limits_.scriptMs);
}

PageScroller::~PageScroller() = default;

void PageScroller::ScrollToEnd(std::function<void()> reachedEnd, std::function<void(bool)> done)
{
    Cancel();
    context_ = std::make_unique<QObject>();
    reachedEnd_ = std::move(reachedEnd);
    done_ = std::move(done);
    steps_ = 0;
    clock_.start();
    Step();
}

void PageScroller::Cancel()
{
    context_.reset();
    done_ = nullptr;
    reachedEnd_ = nullptr;
}

void PageScroller::After(int ms, std::function<void()> next)
{
    QTimer::singleShot(std::max(0, ms), context_.get(), std::move(next));
}

void PageScroller::Step()
{
    if (steps_++ >= limits_.maxScrollSteps || clock_.elapsed() >= limits_.scrollMs) {
        Finish(false);
        return;
    }
    stepClock_.start();
    document_.Ask(StepScript, {}, context_.get(), [this](const QVariant& answer) {
        if (answer.typeId() != QMetaType::QVariantMap) {
            Finish(false);
            return;
        }
        const QVariantMap step = answer.toMap();
        AwaitFrame(step.value(QStringLiteral("token")).toString(), step.value(QStringLiteral("moved")).toBool());
    });
}

void PageScroller::AwaitFrame(const QString& token, bool moved)
{
    document_.Ask(FrameScript, {token}, context_.get(), [this, token, moved](const QVariant& drawn) {
        if (!drawn.isValid()) {
            Finish(false);
            return;
        }
        if (!drawn.toBool() && stepClock_.elapsed() < limits_.settleMs) {
            After(limits_.lookMs, [this, token, moved] { AwaitFrame(token, moved); });
            return;
        }
        After(int(limits_.stepMs - stepClock_.elapsed()), [this, moved] {
            document_.Ask(LookScript, {}, context_.get(), [this, moved](const QVariant& look) {
                if (look.typeId() != QMetaType::QVariantMap) {
                    Finish(false);
                    return;
                }
                if (look.toMap().value(QStringLiteral("atEnd")).toBool())
                    AtEnd();
                else if (moved)
                    Step();
                else // short of the end and not moving: the page scrolls something else, or not at all
                    Finish(false);
            });
        });
    });
}

void PageScroller::AtEnd()
{
    if (reachedEnd_)
        reachedEnd_();
    if (!context_)
        return; // cancelled from reachedEnd
    endClock_.start();
    WatchEnd({}, 0);
}

// The end counts once the page has had a while to fetch and add more after it was
// reached; what it adds moves the end away.
void PageScroller::WatchEnd(const QVariantList& lastShape, qint64 quietSince)
{
    document_.Ask(LookScript, {}, context_.get(), [this, lastShape, quietSince](const QVariant& answer) {
        if (answer.typeId() != QMetaType::QVariantMap) {
            Finish(false);
            return;
        }
        const QVariantMap look = answer.toMap();
        if (!look.value(QStringLiteral("atEnd")).toBool()) {
            Step();
            return;
        }
        const QVariantList shape = ShapeOf(look);
        const qint64 now = endClock_.elapsed();
        qint64 quiet = quietSince;
        if (look.value(QStringLiteral("loading")).toInt() > 0 || shape != lastShape)
            quiet = now;
        if (now - quiet >= limits_.endQuietMs) {
            Finish(true);
            return;
        }
        // A picture that never finishes loading does not hold the end for longer than this.
        if (now >= limits_.settleMs + limits_.endQuietMs) {
            Finish(true);
            return;
        }
        After(limits_.lookMs, [this, shape, quiet] { WatchEnd(shape, quiet); });
    });
}

void PageScroller::Finish(bool toTheEnd)
{
    auto done = std::move(done_);
    done_ = nullptr;
    reachedEnd_ = nullptr;
    if (done)
        done(toTheEnd);
}
