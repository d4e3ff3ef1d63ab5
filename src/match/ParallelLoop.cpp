#include "match/ParallelLoop.h"

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <mutex>

void ParallelLoop(QThreadPool* pool, int count, const std::function<void(int)>& body)
{
    std::atomic<int> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    // Never lets an exception out: a helper's would end the process, the caller's would
    // leave the helpers working on this stack frame after it has gone.
    const auto work = [&]() noexcept {
        for (int k = next++; k < count; k = next++) {
            try {
                body(k);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failing);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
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
    if (failure)
        std::rethrow_exception(failure);
}
