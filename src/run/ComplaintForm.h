#pragma once

#include <string>

class PageDriver;

constexpr const char* SuccessLine = "成功了------------------------------------------------";
constexpr const char* FailureLine = "未成功------------------------------------------------";

// How long a link waits for the page to show its uploaded images before it is given
// up: the complaint image, then the set images and other proofs together.
struct RunLimits {
    int complaintImageWaitMs = 120000;
    int proofUploadWaitMs = 300000;
};
RunLimits& CurrentRunLimits();

// The log lines of a link given up at one of those limits (before its failure line).
std::string ComplaintImageGaveUpLine(int limitMs);
std::string ProofUploadsGaveUpLine(int limitMs);

enum class ComplaintOutcome { Accepted, NotAccepted, GaveUp, Stopped };

// Files one complaint for link on the complaint page shown in MainBrowser and logs its
// steps and its result line. snapshot is the last page markup read; it carries over
// from one link to the next. Stopped (without a result line) once the program is
// asked to quit.
ComplaintOutcome ComplainOneLink(PageDriver& driver, const std::string& link, std::string& snapshot);
