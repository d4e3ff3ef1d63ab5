#pragma once

#include <QByteArray>
#include <optional>

#include "match/PreparedPicture.h"

struct MatchSettings;

// One prepared original as the cache keeps it on disk: a header (format, the key it was
// stored under, the payload's length and SHA-256) and the payload (sizes, both views'
// features, the reduced pixels). The bytes come back from disk, where anything may have
// happened to them: an entry is taken only when every check holds, else it is rebuilt.

// The key of a picture's bytes under these settings: the SHA-256 of the settings that
// shape a preparation and of the bytes. Another setting gives another key.
QByteArray CacheKey(const QByteArray& pictureBytes, const MatchSettings& settings);

QByteArray EncodeCacheEntry(const PreparedPicture& picture, const QByteArray& key);
// A payload under a header for `key`, as EncodeCacheEntry puts it.
QByteArray WrapCacheEntry(const QByteArray& payload, const QByteArray& key);
// The entry's picture when the bytes are a whole, unaltered entry for `key` whose
// contents fit `settings` (sizes within the working side, points inside the picture,
// counts within what a preparation makes); otherwise nothing.
std::optional<PreparedPicture> DecodeCacheEntry(const QByteArray& bytes, const QByteArray& key, const MatchSettings& settings);
