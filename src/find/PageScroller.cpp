#include "find/PageScroller.h"

#include <QElapsedTimer>
#include <QVariantMap>
#include <utility>

#include "base/EventPump.h"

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
const char* const StepScript = SCROLLER
    "var element = scroller();\n"
    "if (!element) return null;\n"
    "var before = element.scrollTop;\n"
    "element.scrollTop = before + Math.max(100, Math.floor(element.clientHeight * 0.8));\n"
    "return {moved: element.scrollTop !== before};";

// What tells whether the page is still changing. Pictures count as loading only near
// the view and drawn larger than a dot: pictures far below may wait for the reader, a
// hidden one never loads, and a counting pixel may hang for as long as the page is open.
const char* const LookScript = SCROLLER
    "var element = scroller();\n"
    "if (!element) return null;\n"
    "var reach = window.innerHeight, loading = 0, images = document.images;\n"
    "for (var i = 0; i < images.length; ++i) {\n"
    "  var image = images[i];\n"
    "  if (image.complete) continue;\n"
    "  var box = image.getBoundingClientRect();\n"
    "  if (box.width <= 4 && box.height <= 4) continue;\n"
    "  if (box.bottom >= -reach && box.top <= 2 * reach) ++loading;\n"
    "}\n"
    "var atEnd = element.scrollTop + element.clientHeight >= element.scrollHeight - 2;\n"
    "return {loading: loading, height: element.scrollHeight, images: images.length,\n"
    "        nodes: document.getElementsByTagName('*').length, atEnd: atEnd,\n"
    "        sources: Array.prototype.map.call(images, function (i) { return i.currentSrc; }).join('\\n').length};";

#undef SCROLLER

} // namespace

struct PageScroller::Look {
    bool valid = false;
    int loading = 0;
    // What changes when the page adds content or fills in a picture.
    QVariantList shape;
    bool atEnd = false;
};

PageScroller::PageScroller(DocumentRef document, ReadLimits limits) : document_(std::move(document)), limits_(limits)
{
    document_.SetCallLimit(limits_.scriptMs);
}

PageScroller::Look PageScroller::LookAtPage() const
{
    Look look;
    const QVariant answer = document_.Call(LookScript);
    if (answer.typeId() != QMetaType::QVariantMap)
        return look;
    const QVariantMap map = answer.toMap();
    look.valid = true;
    look.loading = map.value(QStringLiteral("loading")).toInt();
    look.atEnd = map.value(QStringLiteral("atEnd")).toBool();
    look.shape = {map.value(QStringLiteral("height")), map.value(QStringLiteral("images")),
                  map.value(QStringLiteral("nodes")), map.value(QStringLiteral("sources"))};
    return look;
}

bool PageScroller::Settle(int quietMs) const
{
    QElapsedTimer clock;
    clock.start();
    Look last = LookAtPage();
    qint64 quietSince = 0;
    while (clock.elapsed() < limits_.settleMs + quietMs) {
        DelayWithEvents(limits_.lookMs);
        if (limits_.Cancelled())
            return false;
        const Look look = LookAtPage();
        if (!look.valid)
            return false;
        if (look.loading > 0 || look.shape != last.shape)
            quietSince = clock.elapsed();
        else if (clock.elapsed() - quietSince >= quietMs)
            return true;
        last = look;
    }
    return false;
}

bool PageScroller::ScrollToEnd() const
{
    QElapsedTimer clock;
    clock.start();
    if (!LookAtPage().valid)
        return false;
    Settle(limits_.quietMs);
    for (int step = 0; step < limits_.maxScrollSteps && clock.elapsed() < limits_.scrollMs; ++step) {
        if (limits_.Cancelled())
            return false;
        const QVariant moved = document_.Call(StepScript);
        if (moved.typeId() != QMetaType::QVariantMap)
            return false;
        Settle(limits_.quietMs);
        Look look = LookAtPage();
        if (!look.valid)
            return false;
        // The end counts once the page has had a while to fetch and add more after it was
        // reached; what it adds moves the end away.
        if (look.atEnd) {
            Settle(limits_.endQuietMs);
            look = LookAtPage();
            if (look.atEnd)
                return true;
            continue;
        }
        // Short of the end and not moving: the page scrolls something else, or not at all.
        if (!moved.toMap().value(QStringLiteral("moved")).toBool())
            return false;
    }
    return false;
}
