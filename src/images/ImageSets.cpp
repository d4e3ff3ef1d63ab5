#include "images/ImageSets.h"

void StartRestoreProofImages() {}
void ChooseComplaintImage() {}
void ChooseSetImages() {}
void ChooseOtherProofs() {}
