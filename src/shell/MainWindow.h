#pragma once

#include <string>

#include "base/ProgramInfo.h"

class QWidget;
enum class DecodeMode;

void OnMainWindowCreated(QWidget* window);
void ShowHelp();
// "查找盗图": the finder's window, made on the first click, brought to the front on later ones.
void OpenFinder();
// The finder's window, made (not shown) when there is none yet.
class FinderWindow;
FinderWindow* MakeFinder();
void OpenLoginPage();
// The retry link's handler: the links of the newest report that did not succeed go into the box.
void RetryUnsuccessful();
// At start: the links of a run that was cut off (pending.txt) go back into the box.
void PutBackPendingLinks();
int OnMainWindowClose();
// Another start of the program asked for the window: it comes to the front (restored
// when minimised), and the log says so.
void RaiseMainWindow();

// The start button's handler: a complaint run in the main window.
void RunComplaints();

// The image links' handlers and the start-up restore of the image sets.
void ChooseComplaintImage();
void ChooseSetImages();
void ChooseOtherProofs();
void StartRestoreProofImages();
void StartRestoreProofImages(DecodeMode mode);
bool RestoreFinished();
// Opens the seller's case book in the data directory, once.
void OpenCaseBook();
