#pragma once

#include <QPointF>

class QWebEngineView;

// Sends a left click to the view at a point of the page (CSS pixels from the top left of
// the viewport, as getBoundingClientRect gives them), the way a person's click arrives:
// the page takes it as a user gesture, which a file chooser needs before it opens.
// False when the view has no widget to take input yet.
bool SendUserClick(QWebEngineView* view, QPointF pagePoint);
