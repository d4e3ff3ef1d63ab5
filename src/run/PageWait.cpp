#include "run/PageWait.h"

bool WaitPageReady()
{
    return true;
}

void ScrollPage(int, int) {}
