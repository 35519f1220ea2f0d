// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm's sleep on a condition variable of the standard library: the wake
// flag is set under the sleeper's lock, so a wake given before the sleep began
// cuts it short all the same.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "thread.h"

namespace
{

struct sleeper_record {
    std::mutex lock;
    std::condition_variable wake;
    bool woken = false;
};

sleeper_record* record_of(void** handle)
{
    return static_cast<sleeper_record*>(*handle);
}

} // namespace

int sleeper_create(void** handle)
{
    *handle = new sleeper_record;
    return 1;
}

int sleeper_sleep(void** handle, int milliseconds)
{
    sleeper_record* record = record_of(handle);
    std::unique_lock<std::mutex> hold(record->lock);
    const bool woken = record->wake.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                             [record] { return record->woken; });
    return woken ? 0 : 1;
}

int sleeper_wake(void** handle)
{
    sleeper_record* record = record_of(handle);
    {
        std::lock_guard<std::mutex> hold(record->lock);
        record->woken = true;
    }
    record->wake.notify_all();
    return 1;
}

int sleeper_destroy(void** handle)
{
    if (*handle == nullptr)
        return -1;
    delete record_of(handle);
    *handle = nullptr;
    return 1;
}
