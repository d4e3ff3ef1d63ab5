#pragma once

#include <QString>

// Makes the folder, and each missing folder above it, readable by its user alone (0700,
// as the XDG base directory rules ask of a folder made for a user), and takes away what
// others may do in the folder itself when it is there already (an older version made it
// 0755). False with the reason in `problem` when it cannot be made.
bool MakePrivateDirectory(const QString& path, QString* problem = nullptr);
