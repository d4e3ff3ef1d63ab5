#include "run/UploadDriver.h"

void OnUploadTimer() {}
