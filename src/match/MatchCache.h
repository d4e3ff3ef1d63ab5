#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "match/PreparedPicture.h"

struct MatchSettings;

// The folder of prepared originals in the program's data directory, shared by every
// engine of every process: one file per picture, named by the key of its bytes (see
// CacheKey), written whole or not at all. Its size is kept under a limit by removing
// the entries used longest ago. An empty folder keeps nothing.
class MatchCache {
public:
    MatchCache() = default;
    MatchCache(QString folder, qint64 limitBytes);

    bool Enabled() const { return !folder_.isEmpty(); }
    const QString& Folder() const { return folder_; }

    // The entry for `key` when it is there and sound (a damaged one is removed); using
    // it makes it the most recently used.
    std::optional<PreparedPicture> Load(const QByteArray& key, const MatchSettings& settings) const;
    // Keeps the picture under `key`; false when the folder cannot be written.
    bool Store(const QByteArray& key, const PreparedPicture& picture) const;

    struct Usage {
        int entries = 0;
        qint64 bytes = 0;
        int removed = 0; // entries removed to keep within the limit
    };
    // Removes the least recently used entries until the rest fit the limit; what is left.
    Usage Trim() const;

private:
    QString PathOf(const QByteArray& key) const;

    QString folder_;
    qint64 limitBytes_ = 0;
};

// The cache's folder in a data directory.
QString MatchCacheFolder(const QString& dataDirectory);
