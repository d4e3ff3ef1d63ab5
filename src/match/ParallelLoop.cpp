#include "match/ParallelLoop.h"

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>

void ParallelLoop(QThreadPool* pool, int count, const std::function<void(int)>& body)
{
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int k = next++; k < count; k = next++)
            body(k);
    };
    QSemaphore helpersDone;
    int helpers = 0;
    for (int h = 1; pool && h < count && pool->tryStart([&] {
                        work();
                        helpersDone.release();
                    });
         ++h)
        ++helpers;
    work();
    helpersDone.acquire(helpers);
}
