#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A picture to match: its bytes, or the file they are read from.
struct PictureInput {
    QString name;                    // the path, or what the caller calls the bytes
    std::optional<QByteArray> bytes; // none: read the file `name`
};
