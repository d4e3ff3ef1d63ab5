/*
 * Keeps prepared pictures as one file per key, named by the key in hex. Load removes entries that
 * fail to decode and touches the write time of those that succeed. Trim sorts by that time, so it
 * removes the least recently loaded or stored entries first.
 */
#include "match/MatchCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "base/FileReplacer.h"
#include "match/CacheEntry.h"

namespace {

const QString Ending = QStringLiteral(".prep");

} // namespace

MatchCache::MatchCache(QString folder, qint64 limitBytes) : folder_(std::move(folder)), limitBytes_(limitBytes) {}

QString MatchCache::PathOf(const QByteArray& key) const
{
    return folder_ + QLatin1Char('/') + QString::fromLatin1(key.toHex()) + Ending;
}

std::optional<PreparedPicture> MatchCache::Load(const QByteArray& key, const MatchSettings& settings) const
{
    if (!Enabled())
        return std::nullopt;
    const QString path = PathOf(key);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<PreparedPicture> picture = DecodeCacheEntry(file.readAll(), key, settings);
    file.close();
    std::error_code ignored;
    if (!picture) {
        std::filesystem::remove(QFile::encodeName(path).toStdString(), ignored);
        return std::nullopt;
    }
    // Errors here are ignored: a failed touch only makes the entry look older to Trim.
    std::filesystem::last_write_time(QFile::encodeName(path).toStdString(), std::filesystem::file_time_type::clock::now(),
                                     ignored);
    return picture;
}

bool MatchCache::Store(const QByteArray& key, const PreparedPicture& picture) const
{
    if (!Enabled() || !QDir().mkpath(folder_))
        return false;
    // A full disk leaves an entry out, never half of one.
    return FileReplacer::Replace(PathOf(key), EncodeCacheEntry(picture, key));
}

MatchCache::Usage MatchCache::Trim() const
{
    Usage usage;
    if (!Enabled())
        return usage;
    // Newest first.
    const QFileInfoList entries =
        QDir(folder_).entryInfoList({QStringLiteral("*") + Ending}, QDir::Files, QDir::Time);
    for (const QFileInfo& entry : entries) {
        // Going newest first, each entry that would push the total past the limit is removed, so
        // smaller, older ones can still fit: with a limit of 10 and sizes 6, 5, 3, it keeps 6 and
        // 3. An entry that cannot be removed is counted as kept.
        if (usage.bytes + entry.size() > limitBytes_ && QFile::remove(entry.filePath())) {
            ++usage.removed;
            continue;
        }
        usage.bytes += entry.size();
        ++usage.entries;
    }
    return usage;
}

QString MatchCacheFolder(const QString& dataDirectory)
{
    return dataDirectory + QStringLiteral("/match-cache");
}
