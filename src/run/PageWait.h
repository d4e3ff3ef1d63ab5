#pragma once

// Holds the caller (events still running) until MainBrowser's page is complete.
bool WaitPageReady();
void ScrollPage(int top = 0, int left = 0);
