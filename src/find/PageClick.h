#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

#include "browser/HtmlDocument.h"

// Clicks an element of the shown page the way a person does: scrolled into view, the
// page drawn since, then a real mouse click at its centre, which the page takes as a
// user gesture (a file chooser opens only for one). The element carries the attribute
// data-finder-mark with the value given (a reading script marked it). Nothing waits:
// `done` follows from the page's answers and timers.
class PageClick {
public:
    explicit PageClick(DocumentRef document, int scriptMs = 5000);
    ~PageClick();
    PageClick(const PageClick&) = delete;
    PageClick& operator=(const PageClick&) = delete;

    // `done` gets false when the element is not there, cannot be reached by the mouse
    // (hidden, covered) or the page is gone.
    void Click(const QString& mark, std::function<void(bool clicked)> done);
    void Cancel();

    // The attribute reading scripts mark elements with.
    static constexpr const char* MarkAttribute = "data-finder-mark";

private:
    void AwaitFrame(const QString& token, double x, double y);
    void Finish(bool clicked);

    DocumentRef document_;
    std::function<void(bool)> done_;
    QElapsedTimer waited_;
    std::unique_ptr<QObject> context_;
};
