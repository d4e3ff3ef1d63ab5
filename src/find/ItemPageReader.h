#pragma once

#include <string>
#include <vector>

#include "browser/HtmlDocument.h"
#include "find/ReadLimits.h"

// Reads an item page's pictures without knowing its markup: every picture the page
// shows at limits.minPictureSide natural pixels or more on both sides (the main
// picture, the gallery, the description), in page order, each URL once, at most
// limits.maxPictures. Icons and badges are smaller and left out.
class ItemPageReader {
public:
    explicit ItemPageReader(DocumentRef document, ReadLimits limits = {});

    // Scrolls the shown page to its end first, so that lazy pictures have loaded.
    std::vector<std::string> Read() const;

private:
    DocumentRef document_;
    ReadLimits limits_;
};
