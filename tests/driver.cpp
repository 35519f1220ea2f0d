// SPDX-License-Identifier: GPL-3.0-or-later
// Engine process driver on POSIX pipes and poll.
#include "driver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string built_program(const std::string& name)
{
    return std::string(TARNWICK_BIN_DIR) + "/" + name;
}

std::string engine_path(int depth)
{
    return built_program("tarnwick-d" + std::to_string(depth));
}

engine_process::engine_process(const std::string& path, const std::vector<std::string>& args)
{
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_engine = in[1];
    from_engine = out[0];
}

engine_process::~engine_process()
{
    if (to_engine >= 0)
        close(to_engine);
    if (running()) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (from_engine >= 0)
        close(from_engine);
}

void engine_process::send(const std::string& line)
{
    send_raw(line + "\n");
}

void engine_process::send_raw(const std::string& bytes)
{
    std::size_t done = 0;
    while (to_engine >= 0 && done < bytes.size()) {
        ssize_t n = write(to_engine, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // the engine has gone; the test sees it on its next read
        }
        done += static_cast<std::size_t>(n);
    }
}

void engine_process::close_input()
{
    if (to_engine >= 0)
        close(to_engine);
    to_engine = -1;
}

bool engine_process::fill(long long deadline_ms)
{
    if (ended)
        return false;
    long long left = deadline_ms - now_ms();
    if (left < 0)
        left = 0;
    pollfd p{from_engine, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r <= 0)
        return false;
    char chunk[4096];
    ssize_t n = read(from_engine, chunk, sizeof chunk);
    if (n <= 0) {
        ended = true;
        return false;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> engine_process::read_line(int timeout_ms)
{
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        auto end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        if (!fill(deadline) && (ended || now_ms() >= deadline))
            return std::nullopt;
    }
}

bool engine_process::silent_for(int ms)
{
    if (!pending.empty())
        return false;
    long long deadline = now_ms() + ms;
    while (now_ms() < deadline) {
        if (fill(deadline))
            return false;
        if (ended)
            return true;
    }
    return true;
}

std::string engine_process::read_to_end(int timeout_ms)
{
    long long deadline = now_ms() + timeout_ms;
    while (!ended && now_ms() < deadline)
        fill(deadline);
    std::string all;
    all.swap(pending);
    return all;
}

bool engine_process::running()
{
    if (status || child < 0)
        return false;
    int raw;
    pid_t r = waitpid(child, &raw, WNOHANG);
    if (r == child) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }
    return true;
}

std::optional<int> engine_process::wait_exit(int timeout_ms)
{
    long long deadline = now_ms() + timeout_ms;
    while (running()) {
        if (now_ms() >= deadline)
            return std::nullopt;
        usleep(2000);
    }
    return status;
}
