#pragma once

#include <QStringList>

// The picture files a list of paths names: a file as it is named, whatever it is called;
// a folder's pictures (JPEG, PNG, WebP, BMP, GIF by their ending, any letter case) in it
// and every folder below, in name order. Paths that name nothing are put in `missing`.
QStringList PictureFiles(const QStringList& paths, QStringList* missing);
