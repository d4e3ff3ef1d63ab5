#pragma once

#include <QString>
#include <string>

#include "find/FoundItem.h"

class QDialog;
class QWidget;

// A small window that shows a found item's evidence picture: the saved file when there
// is one, else one made on the spot (not saved). Not modal; it goes when closed.
// One made on the spot names myLink, the seller's own item link, in its caption.
// Returns it, or nullptr when there is neither (the reason goes to *problem).
QDialog* ShowEvidenceDialog(QWidget* parent, const FoundItem& item, const QString& dataDirectory,
                            const std::string& myLink, QString* problem);
