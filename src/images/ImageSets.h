#pragma once

#include <array>
#include <string>

// Five slots of image paths; slot k (1-based in the program's wording) is [k - 1].
using ImageSlots = std::array<std::string, 5>;

// Restores the three image sets from the settings file and previews them.
// Runs off the interface thread; the window is usable meanwhile.
void StartRestoreProofImages();

void ChooseComplaintImage();
void ChooseSetImages();
void ChooseOtherProofs();
