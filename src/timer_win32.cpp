// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm's sleep on Win32 objects: a one-shot waitable timer for the time and
// a manual-reset event for the wake, which stays set, so a wake given before
// the sleep began cuts it short all the same.
#include <windows.h>

#include "thread.h"

int sleeper_create(void** handle)
{
    *handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return *handle != nullptr ? 1 : -1;
}

int sleeper_sleep(void** handle, int milliseconds)
{
    HANDLE timer = CreateWaitableTimerA(nullptr, TRUE, nullptr);
    if (timer == nullptr)
        return -1;
    int result = -1;
    // A negative due time is relative, in units of 100 nanoseconds.
    LARGE_INTEGER due;
    due.QuadPart = -10000LL * milliseconds;
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        // With both set, the wait names the timer, the first of the two.
        const HANDLE events[2] = {timer, static_cast<HANDLE>(*handle)};
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        result = woken == WAIT_OBJECT_0 ? 1 : woken == WAIT_OBJECT_0 + 1 ? 0 : -1;
    }
    CloseHandle(timer);
    return result;
}

int sleeper_wake(void** handle)
{
    return SetEvent(static_cast<HANDLE>(*handle)) ? 1 : -1;
}

int sleeper_destroy(void** handle)
{
    if (*handle == nullptr || !CloseHandle(static_cast<HANDLE>(*handle)))
        return -1;
    *handle = nullptr;
    return 1;
}
