// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and talking to the engine process on Windows: CreateProcessA with
// the engine's standard input and output on anonymous pipes, PeekNamedPipe for
// the deadlines, and TerminateProcess for an engine still running at the end.
// The pipes hold a mebibyte each way, so that a test may write many lines
// before it reads the replies without both sides blocking. The engine writes
// its output in text mode, each line ending in CR LF, which is read as LF.
#include "driver.h"

#include <stdexcept>

#include <windows.h>

namespace
{

constexpr DWORD pipe_size = 1 << 20;

// One argument as the run-time library's command-line parser reads it back.
std::string quoted(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, '\\');
    return text + "\"";
}

// An inheritable copy of this process's standard error, or null without one.
HANDLE inheritable_stderr()
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE copy = nullptr;
    if (err == nullptr || err == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), err, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

} // namespace

struct engine_process::process {
    HANDLE child = nullptr;
    HANDLE to_engine = nullptr;
    HANDLE from_engine = nullptr;
};

engine_process::engine_process(const std::string& path, const std::vector<std::string>& args)
    : os(std::make_unique<process>())
{
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read, in_write, out_read, out_write;
    if (!CreatePipe(&in_read, &in_write, &inherited, pipe_size))
        throw std::runtime_error("pipe failed");
    if (!CreatePipe(&out_read, &out_write, &inherited, pipe_size)) {
        CloseHandle(in_read);
        CloseHandle(in_write);
        throw std::runtime_error("pipe failed");
    }
    // The child inherits only its own ends.
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);

    std::string command_line = quoted(path);
    for (const auto& a : args)
        command_line += " " + quoted(a);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = inheritable_stderr();
    PROCESS_INFORMATION started{};
    const BOOL created = CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &started);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (startup.hStdError != nullptr)
        CloseHandle(startup.hStdError);
    if (!created) {
        CloseHandle(in_write);
        CloseHandle(out_read);
        throw std::runtime_error("CreateProcessA failed for " + path);
    }
    CloseHandle(started.hThread);
    os->child = started.hProcess;
    os->to_engine = in_write;
    os->from_engine = out_read;
}

engine_process::~engine_process()
{
    close_input();
    if (running()) {
        TerminateProcess(os->child, 1);
        WaitForSingleObject(os->child, INFINITE);
    }
    CloseHandle(os->from_engine);
    CloseHandle(os->child);
}

void engine_process::send_raw(const std::string& bytes)
{
    std::size_t done = 0;
    while (os->to_engine != nullptr && done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(os->to_engine, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, nullptr))
            return; // the engine has gone; the test sees it on its next read
        done += written;
    }
}

void engine_process::close_input()
{
    if (os->to_engine != nullptr)
        CloseHandle(os->to_engine);
    os->to_engine = nullptr;
}

// Anonymous pipes cannot be waited on, so this looks for output every
// millisecond until the deadline.
bool engine_process::fill(long long deadline_ms)
{
    if (ended)
        return false;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(os->from_engine, nullptr, 0, nullptr, &available, nullptr)) {
            ended = true; // every writer has closed its end
            return false;
        }
        if (available != 0)
            break;
        if (now_ms() >= deadline_ms)
            return false;
        Sleep(1);
    }
    char chunk[4096];
    DWORD n = 0;
    if (!ReadFile(os->from_engine, chunk, sizeof chunk, &n, nullptr) || n == 0) {
        ended = true;
        return false;
    }
    // A CR right before an LF is the text-mode line end, also when the CR came
    // at the end of the previous chunk; any other CR stays.
    for (DWORD i = 0; i < n; ++i) {
        if (chunk[i] == '\n' && !pending.empty() && pending.back() == '\r')
            pending.back() = '\n';
        else
            pending += chunk[i];
    }
    return true;
}

bool engine_process::running()
{
    if (status || os->child == nullptr)
        return false;
    if (WaitForSingleObject(os->child, 0) != WAIT_OBJECT_0)
        return true;
    DWORD code = 0;
    GetExitCodeProcess(os->child, &code);
    status = static_cast<int>(code);
    return false;
}

std::optional<int> engine_process::wait_exit(int timeout_ms)
{
    if (!status)
        WaitForSingleObject(os->child, static_cast<DWORD>(timeout_ms < 0 ? 0 : timeout_ms));
    if (running())
        return std::nullopt;
    return status;
}

double cpu_seconds()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}
