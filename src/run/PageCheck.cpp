#include "run/PageCheck.h"

#include <QVariantMap>

#include "base/TextCodec.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "run/ComplaintPage.h"

namespace {

constexpr int PageMessageLimit = 120;

const char* const PasswordScript =
    "function shown(e) { return !!(e && (e.offsetWidth || e.offsetHeight || e.getClientRects().length)); }\n"
    "var fields = document.querySelectorAll('input[type=password]');\n"
    "for (var i = 0; i < fields.length; ++i) if (shown(fields[i])) return true;\n"
    "return false;";

const char* const MessageScript =
    "function text(e) { return e ? (e.innerText || '').replace(/\\s+/g, ' ').trim() : ''; }\n"
    "var notes = document.querySelectorAll('[role=alert], .msg, .message, .error, .err, .tips, .tip, .result, .done');\n"
    "for (var i = 0; i < notes.length; ++i) { var t = text(notes[i]); if (t) return t; }\n"
    "return text(document.querySelector('main, [role=main], #content, #main, .content, .main, .page') ||\n"
    "            document.body);";

} // namespace

PageFacts InspectPage(const PageDriver& driver)
{
    using namespace ComplaintPage;
    const PendingCall password = driver.Document().Start(PasswordScript);
    const std::vector<bool> found =
        driver.FindElements({ItemLinkField, ComplaintUploadButton, MyLinkField, SetImagesButton, OtherProofsButton});
    PageFacts facts;
    facts.uploadButton = found[1];
    facts.firstStep = found[0] || found[1];
    facts.secondStep = found[2] || found[3] || found[4];
    facts.logInPage = password.Result().toBool() && !facts.firstStep && !facts.secondStep;
    return facts;
}

std::string LoadFailure(const BrowserView& browser)
{
    const BrowserPage* page = browser.Page();
    return page ? FromQt(page->LastLoadFailure()) : std::string();
}

bool LoadFailurePasses(const BrowserView& browser)
{
    const BrowserPage* page = browser.Page();
    return page && page->LastLoadFailurePasses();
}

int LoadsStarted(const BrowserView& browser)
{
    const BrowserPage* page = browser.Page();
    return page ? page->LoadsStarted() : 0;
}

std::string PageMessage(const PageDriver& driver)
{
    QString message = driver.Document().Call(MessageScript).toString();
    if (message.size() > PageMessageLimit) {
        // Counted in characters, never cutting a surrogate pair.
        qsizetype cut = PageMessageLimit;
        if (message.at(cut - 1).isHighSurrogate())
            --cut;
        message.truncate(cut);
    }
    return FromQt(message);
}
