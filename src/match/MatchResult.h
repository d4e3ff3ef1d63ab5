#pragma once

#include <QPolygonF>
#include <QString>

// What a candidate picture is to the seller's originals.
enum class Verdict {
    Copy,      // 盗图: shows a substantial part of one original
    Suspect,   // 疑似: weaker evidence, for the seller to look at
    Unrelated, // 无关
    Unreadable // 无法读取: the bytes are no picture this program can decode within its budget
};

// The verdict's word as the seller reads it.
const char* VerdictText(Verdict verdict);

// The verdict on one candidate picture.
struct MatchResult {
    int candidate = -1; // index into the candidates asked about
    QString candidateName;
    Verdict verdict = Verdict::Unrelated;
    int similarity = 0; // 0-100
    int original = -1;  // index into the originals, -1 when none is alike
    QString originalName;
    QString note; // what was found (裁剪, 镜像, 拼图, ...), or why the picture is unreadable
    // The region the two have in common, in each picture's own pixels (empty when none).
    QPolygonF candidateRegion;
    QPolygonF originalRegion;
};
