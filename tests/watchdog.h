// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests of threads that hand work to each other. A watchdog bounds
// a whole test: a thread stuck for good would otherwise hang the run, so when
// the time is up the watchdog names the test's stage and ends the process,
// which fails that one test. spin_until waits for a handshake flag.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class watchdog
{
  public:
    explicit watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(30))
        : stage(std::move(what)), guard_thread([this, limit] { watch(limit); })
    {
    }
    ~watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        wake.notify_all();
        guard_thread.join();
    }
    watchdog(const watchdog&) = delete;
    watchdog& operator=(const watchdog&) = delete;

    // Names what the test waits for now, for the message if it never comes.
    void at(std::string what)
    {
        std::lock_guard<std::mutex> hold(lock);
        stage = std::move(what);
    }

  private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> hold(lock);
        if (wake.wait_for(hold, limit, [this] { return done; }))
            return;
        std::fprintf(stderr, "stuck for good: %s\n", stage.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::string stage;
    std::thread guard_thread;
};

// Yields until the test holds; the watchdog bounds the wait.
template <class Test> void spin_until(Test test)
{
    while (!test())
        std::this_thread::yield();
}
