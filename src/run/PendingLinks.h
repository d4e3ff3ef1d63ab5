#pragma once

#include <QString>
#include <string>
#include <vector>

// pending.txt in the data directory: the links of the active run not yet finished,
// one a line (CR LF), so a run cut off by a crash or a power cut can be taken up again.

// Replaces the file whole or not at all; false, the old file kept and the reason in
// problem, when it cannot be written.
bool WritePendingLinks(const QString& dataDirectory, const std::vector<std::string>& links,
                       QString* problem = nullptr);
void RemovePendingLinks(const QString& dataDirectory);
// The links the file holds: blank lines and lines that are not valid UTF-8 are
// skipped, and no more than the first 16 MB is read.
std::vector<std::string> ReadPendingLinks(const QString& dataDirectory);
std::vector<std::string> PendingLinksFromBytes(const QByteArray& bytes);
