#include "update/UpdateCheck.h"

void CheckForUpdate(QWidget*) {}
