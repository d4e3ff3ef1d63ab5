#pragma once

#include <QString>

#include "find/FoundItem.h"

class QDialog;
class QWidget;

// A small window that shows a found item's evidence picture: the saved file when there
// is one, else one made on the spot (not saved). Not modal; it goes when closed.
// Returns it, or nullptr when there is neither (the reason goes to *problem).
QDialog* ShowEvidenceDialog(QWidget* parent, const FoundItem& item, const QString& dataDirectory, QString* problem);
