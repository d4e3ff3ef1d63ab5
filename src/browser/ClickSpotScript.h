#pragma once

// A page-script fragment: given `element`, scrolls it into view and sets `x`, `y` (its
// middle, in CSS pixels of the viewport) and `reachable` (a mouse click there lands on
// it). A file field laid over it counts as reachable: that is how many uploaders put
// their chooser under a styled button. The run's clicks and the finder's share it, so
// both judge a page's controls alike.
#define CLICK_SPOT_SCRIPT                                                                              \
    "element.scrollIntoView({block: 'center', inline: 'center'});\n"                                    \
    "var box = element.getBoundingClientRect();\n"                                                      \
    "var x = box.left + box.width / 2, y = box.top + box.height / 2;\n"                                 \
    "var hit = box.width > 0 && box.height > 0 && x >= 0 && y >= 0 && x < innerWidth && y < innerHeight\n" \
    "    ? document.elementFromPoint(x, y) : null;\n"                                                   \
    "var reachable = hit !== null && (hit === element || element.contains(hit) ||\n"                   \
    "    (hit.tagName === 'INPUT' && hit.type === 'file'));\n"
