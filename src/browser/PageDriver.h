#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/HtmlDocument.h"

class QWidget;

// An element found on the page: the key and lookup mode that found it. Page
// operations look the element up again, so they act on the page shown then.
struct PageElement {
    std::string key;
    int mode = 0;
    bool found = false;
    bool IsEmpty() const { return !found; }
};

// How an element of a page is looked up: its key and the lookup mode.
struct PageKey {
    std::string key;
    int mode = 0; // PageDriver::ById or PageDriver::ByNameOrId
};

// When a click goes out.
struct ClickPace {
    // The click is not sent before this moment (by default at once); where it goes is
    // read LookAheadMs before, so the read does not add to a pause the caller keeps.
    QDeadlineTimer sendAt;
    // When given, started as the click goes out: for a wait that counts from the click.
    QElapsedTimer* sent = nullptr;
    // When given, asked once more just before the click goes: true calls it off.
    std::function<bool()> calledOff;
};

// Reads and operates the page a browser view shows, in the manner of the
// marketplace's old browser control: every operation reaches the page shown at that
// moment; an empty reference or a missing element gives an empty text or false.
class PageDriver {
public:
    // Element lookup modes.
    static constexpr int ById = 0;
    static constexpr int ByNameOrId = 1; // first element in document order whose name or id is the key

    // Binds the driver to the browser view under window; false when there is none.
    bool AttachToWindow(QWidget* window);
    const DocumentRef& Document() const { return document_; }

    // "outerHTML": the whole page's markup in the old control's form (upper-case tag
    // names, id first, unquoted simple values, form fields with their current value);
    // "innerText": the page's visible text with CR LF line ends; any other kind: the
    // document's own property of that name, as text.
    std::string ReadPage(const std::string& kind) const;
    // One element alone, looked up as every operation here looks it up, in ReadPage's
    // "outerHTML" form: "" when the page has no such element, nothing when there is no
    // page to read.
    std::optional<std::string> ReadElement(const PageKey& key) const;
    // Several elements at once, as ReadElement reads each: the page works on all of
    // them before the first answer is awaited.
    std::vector<std::optional<std::string>> ReadElements(const std::vector<PageKey>& keys) const;
    PageElement FindElement(const std::string& key, int mode) const;
    // Whether each element is on the page, looked up as FindElement does, all at once.
    std::vector<bool> FindElements(const std::vector<PageKey>& keys) const;
    // Writes the element's value; false when there is no such element (or it has no value).
    bool SetFieldValue(const std::string& key, int mode, const std::string& value) const;
    // Writes it without waiting for the page's answer: what is read or done on the page
    // afterwards finds the value written.
    void SetFieldValueAsync(const std::string& key, int mode, const std::string& value) const;
    // Clicks the element as a user would: scrolled into view, a mouse press and release
    // at its centre, so an upload button can open the page's file chooser. Returns once
    // that chooser has ended, or after ChooserOpenLimit when none opened (at once when
    // the click starts loading a page). An element that cannot be reached by the mouse
    // (hidden or covered) gets a script click instead. False when there is no element.
    // The pace says when the click goes; false also when it was called off.
    bool ClickButton(const std::string& key, int mode, const ClickPace& pace = {}) const;
    // How long before the click is due its target is looked up.
    static constexpr int LookAheadMs = 60;
    // Replaces the page's alert, confirm, prompt and showModalDialog with functions that
    // do nothing, until the next page load.
    void SuppressScriptDialogs() const;
    // Loads url (relative to the page shown) in the view.
    void NavigatePage(const std::string& url) const;

    // Starts reading the document's readyState. A document found "complete" also notes,
    // two frames later, that it has been drawn: the first click on it then goes at once
    // instead of waiting for a paint.
    static PendingCall StartReadyStateRead(const DocumentRef& document);

    // How long a click waits for the chooser it may open, and each page script for its answer.
    static constexpr int DefaultChooserOpenLimitMs = 1500;
    void SetChooserOpenLimit(int ms) { chooserOpenLimitMs_ = ms; }
    int ChooserOpenLimit() const { return chooserOpenLimitMs_; }
    void SetScriptCallLimit(int ms) { document_.SetCallLimit(ms); }

private:
    DocumentRef document_;
    int chooserOpenLimitMs_ = DefaultChooserOpenLimitMs;
};
