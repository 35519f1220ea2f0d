// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and talking to the engine process on POSIX: fork and execv, pipes,
// poll for the deadlines, and SIGKILL for an engine still running at the end.
#include "driver.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The child's standard input and output sit on two pipes, of which this process keeps one end
// each. Output flows through fill, which waits no longer than its deadline, appends raw bytes to
// pending and sets ended once the pipe gives no more. The child is reaped in running, which keeps
// its exit status, so that wait_exit can poll it and later calls need no second waitpid.
struct engine_process::process {
    pid_t child = -1;
    int to_engine = -1;
    int from_engine = -1;
};

engine_process::engine_process(const std::string& path, const std::vector<std::string>& args)
    : os(std::make_unique<process>())
{
    // Ignored for the whole test process: a write to an engine that has exited then fails with
    // EPIPE, where the default action would kill the tests.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    // Close-on-exec drops the four pipe descriptors at execv, while the copies dup2 puts on 0 and
    // 1 stay open. An engine that inherited in[1] would never see the end of its own input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    os->child = fork();
    if (os->child < 0)
        throw std::runtime_error("fork failed");
    if (os->child == 0) {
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
    // While this process held a write end, read could not report the end of output after the
    // engine exits.
    close(out[1]);
    os->to_engine = in[1];
    os->from_engine = out[0];
}

engine_process::~engine_process()
{
    if (os->to_engine >= 0)
        close(os->to_engine);
    // A child already reaped gives false here, so no signal goes to a process id the system may
    // have reused.
    if (running()) {
        kill(os->child, SIGKILL);
        waitpid(os->child, nullptr, 0);
    }
    if (os->from_engine >= 0)
        close(os->from_engine);
}

void engine_process::send_raw(const std::string& bytes)
{
    std::size_t done = 0;
    while (os->to_engine >= 0 && done < bytes.size()) {
        ssize_t n = write(os->to_engine, bytes.data() + done, bytes.size() - done);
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
    if (os->to_engine >= 0)
        close(os->to_engine);
    os->to_engine = -1;
}

bool engine_process::fill(long long deadline_ms)
{
    if (ended)
        return false;
    long long left = deadline_ms - now_ms();
    if (left < 0)
        left = 0;
    pollfd p{os->from_engine, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r <= 0)
        return false;
    char chunk[4096];
    ssize_t n = read(os->from_engine, chunk, sizeof chunk);
    if (n <= 0) {
        ended = true;
        return false;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    return true;
}

bool engine_process::running()
{
    if (status || os->child < 0)
        return false;
    int raw;
    pid_t r = waitpid(os->child, &raw, WNOHANG);
    if (r == os->child) {
        // A death by signal follows the shell's convention: SIGKILL, 9, gives 137.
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

double cpu_seconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}
