#pragma once

#include <QString>

// Why a file could not be written, in the seller's words, from the system's error
// number: "磁盘已满", "没有写入权限", …; the system's own text for the rare ones.
QString FileErrorReason(int error);

// Whether a reason FileErrorReason gave means no more room to write (a full disk, a
// used-up quota, a file-size limit): writing anything more is bound to fail too.
bool MeansNoRoom(const QString& reason);
