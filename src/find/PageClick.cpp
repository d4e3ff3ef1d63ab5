#include "find/PageClick.h"

#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include "browser/ClickSpotScript.h"
#include "browser/UserClick.h"

namespace {

// Where the element is, whether a click there reaches it (or the file field a styled
// button lays over itself), and a token set once the page has drawn two frames since.
const char* const SpotScript =
    "var element = document.querySelector('[data-finder-mark=\"' + CSS.escape(args[0]) + '\"]');\n"
    "if (!element) return null;\n"
    CLICK_SPOT_SCRIPT
    "var token = String(Math.random());\n"
    "requestAnimationFrame(function () { requestAnimationFrame(function () { window.finderFrame = token; }); });\n"
    "return {x: x, y: y, reachable: reachable, token: token};";

const char* const FrameScript = "return window.finderFrame === args[0];";

// Right after a load the engine drops input until the page has been drawn; a frame
// comes every 16 ms, so this is ample.
constexpr int DrawLimitMs = 1000;
constexpr int LookMs = 16;

} // namespace

PageClick::PageClick(DocumentRef document, int scriptMs) : document_(std::move(document))
{
    document_.SetCallLimit(scriptMs);
}

PageClick::~PageClick() = default;

void PageClick::Cancel()
{
    context_.reset();
    done_ = nullptr;
}

void PageClick::Click(const QString& mark, std::function<void(bool)> done)
{
    Cancel();
    context_ = std::make_unique<QObject>();
    done_ = std::move(done);
    document_.Ask(SpotScript, {mark}, context_.get(), [this](const QVariant& answer) {
        const QVariantMap spot = answer.toMap();
        if (answer.typeId() != QMetaType::QVariantMap || !spot.value(QStringLiteral("reachable")).toBool()) {
            Finish(false);
            return;
        }
        waited_.start();
        AwaitFrame(spot.value(QStringLiteral("token")).toString(), spot.value(QStringLiteral("x")).toDouble(),
                   spot.value(QStringLiteral("y")).toDouble());
    });
}

void PageClick::AwaitFrame(const QString& token, double x, double y)
{
    document_.Ask(FrameScript, {token}, context_.get(), [this, token, x, y](const QVariant& drawn) {
        if (!drawn.isValid()) {
            Finish(false);
            return;
        }
        if (!drawn.toBool() && waited_.elapsed() < DrawLimitMs) {
            QTimer::singleShot(LookMs, context_.get(), [this, token, x, y] { AwaitFrame(token, x, y); });
            return;
        }
        Finish(SendUserClick(document_.View(), QPointF(x, y)));
    });
}

void PageClick::Finish(bool clicked)
{
    auto done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(clicked);
}
