#include "run/RunController.h"

void RunComplaints() {}
