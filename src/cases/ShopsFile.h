#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

// What a shop in the book is to the seller. The numbers are what the book stores.
enum class ShopKind {
    Authorised = 0, // 授权店铺: allowed to use the pictures
    Own = 1,        // 我的店铺: the seller's own
};

// The seller's shops as a plain text file beside the book (<data directory>/shops.txt),
// so a rebuilt book takes them back and the seller can keep, edit and move them:
// UTF-8, one shop a line, its link or id, then (after a blank or a tab) its name. A line
// "[授权店铺]" or "[我的店铺]" says the kind of the shops below it (授权店铺 until one
// does); blank lines and lines starting with "#" say nothing.
struct ShopLine {
    std::string given; // the link or id
    std::string name;
    ShopKind kind = ShopKind::Authorised;
};

QString ShopsFilePath(const QString& dataDirectory);

// The shops of the file's text, in its order; a line that is no shop (no link or id a
// shop key is made of) is left out, its number (from 1) in `badLines`.
std::vector<ShopLine> ParseShopsFile(const QByteArray& bytes, std::vector<int>* badLines = nullptr);
QByteArray ShopsFileText(const std::vector<ShopLine>& shops);

// Replaces the file with a complete new one (written, flushed, synced, renamed); the old
// file stays when that fails, and `problem` says why.
bool WriteShopsFile(const QString& path, const std::vector<ShopLine>& shops, QString* problem);
