#pragma once

#include <QIcon>
#include <QString>
#include <string>
#include <vector>

#include "find/ShopRules.h"
#include "finderui/FinderContext.h"

class BrowseLanes;
class CaseBook;
class LinkHandOver;
class QWidget;

// What a tab of the finder window uses of the window around it: the browsers and their
// pace, the originals, the day's log, and the rule that one search or re-check runs at a
// time. Each tab has its own progress and status line.
class FinderFrame {
public:
    virtual ~FinderFrame() = default;
    virtual const FinderContext& Context() const = 0;
    virtual BrowseLanes& Lanes() = 0;
    // The way into the main window's link box, one for every tab.
    virtual LinkHandOver& HandOver() = 0;
    // The seller's case book; null when there is none.
    virtual CaseBook* Book() const = 0;
    virtual QWidget* Window() const = 0;
    // The originals as the seller has them now, and each one's preview (decoded once).
    virtual std::vector<QString> Originals() const = 0;
    virtual QIcon OriginalIcon(const QString& path) const = 0;
    // The line a tab has just shown on its own status line: the window keeps the latest.
    virtual void ShowStatus(const std::string& line) = 0;
    // A line for the day's log file (the start, end and counts of the finder's work).
    virtual void Log(const std::string& line) = 0;
    // A search or re-check starts or ends: while one runs, nothing that would change what
    // it reads can be used, and no other starts.
    virtual void WorkStarted() = 0;
    virtual void WorkEnded() = 0;
    virtual bool Working() const = 0;
    // Whose items the seller may complain about, as things stand now.
    virtual ShopRules Rules() const = 0;
    // The page of the seller's own item (ownLink) told its shop: one of theirs from now on.
    virtual void OwnShopRead(const std::string& ownLink, const SellerShop& shop) = 0;
    // The seller's own item link, as the main window has it now.
    virtual std::string MyLink() const = 0;
};
