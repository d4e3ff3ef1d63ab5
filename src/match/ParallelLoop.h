#pragma once

#include <functional>

class QThreadPool;

// Runs body(0) ... body(count - 1), the calling thread taking part and the pool's free
// threads helping. Unlike a blocking map on the same pool, it cannot wait on a pool
// whose threads are all taken (by tasks that may themselves wait for this loop): then
// the calling thread does all the work. Returns when every body has returned. When a
// body throws, no further ones start, every helper is waited for, and the first
// exception is thrown again here.
void ParallelLoop(QThreadPool* pool, int count, const std::function<void(int)>& body);
