// SPDX-License-Identifier: GPL-3.0-or-later
// Drives a real engine process through pipes, as a GUI would: writes lines to
// its standard input and reads its standard output with a deadline on every
// read, so that a missing reply fails a test instead of hanging it. Lines come
// back without their line end, which on Windows is the CR LF that the engine's
// text-mode output writes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Path of a built engine (tarnwick-d5 to -d8) or tool in the build tree, with
// the platform's suffix for programs.
std::string built_program(const std::string& name);
std::string engine_path(int depth = 6);

class engine_process
{
  public:
    explicit engine_process(const std::string& path, const std::vector<std::string>& args = {});
    ~engine_process();
    engine_process(const engine_process&) = delete;
    engine_process& operator=(const engine_process&) = delete;

    // Writes the text and a line end.
    void send(const std::string& line);
    // Writes the bytes as they are.
    void send_raw(const std::string& bytes);
    // Closes the engine's standard input (end of input).
    void close_input();

    // The next line without its line end, or nothing if none came whole within
    // the deadline or the output ended.
    std::optional<std::string> read_line(int timeout_ms = 10000);
    // Reads lines until one satisfies the test; the lines passed over are kept in
    // skipped. Nothing if the deadline passes or the output ends first.
    template <class Test>
    std::optional<std::string> read_until(Test test, int timeout_ms = 10000,
                                          std::vector<std::string>* skipped = nullptr);
    // True when nothing at all arrives within the time.
    bool silent_for(int ms);
    // Everything written until the output ends, within the deadline.
    std::string read_to_end(int timeout_ms = 10000);

    // Exit status once the process has ended, or nothing at the deadline.
    std::optional<int> wait_exit(int timeout_ms = 10000);
    // True while the process runs.
    bool running();
    // Processor time the process has used so far, user and system, in seconds;
    // nothing where the system does not tell.
    std::optional<double> cpu_seconds();

  private:
    // Waits for more output and appends it to pending; false at the deadline
    // or end of output.
    bool fill(long long deadline_ms);

    // The platform's handles of the child and of its pipes.
    struct process;
    std::unique_ptr<process> os;
    std::string pending;
    bool ended = false;
    std::optional<int> status;
};

long long now_ms();

// The processor time this test process has used, all its threads together.
// (The C library's clock() gives wall time on Windows.)
double cpu_seconds();

// The last of the feature lines that answer "protover 2".
inline bool is_features_done(const std::string& line)
{
    return line == "feature done=1";
}

// The engine's own book off, in either protocol: a test of the search then
// sees every move searched, those of the opening too, where the book would
// play its moves at once.
inline void book_off_xboard(engine_process& engine)
{
    engine.send("option OwnBook=0");
}
inline void book_off_uci(engine_process& engine)
{
    engine.send("setoption name OwnBook value false");
}

template <class Test>
std::optional<std::string> engine_process::read_until(Test test, int timeout_ms,
                                                      std::vector<std::string>* skipped)
{
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        long long left = deadline - now_ms();
        if (left < 0)
            return std::nullopt;
        auto line = read_line(static_cast<int>(left));
        if (!line)
            return std::nullopt;
        if (test(*line))
            return line;
        if (skipped)
            skipped->push_back(*line);
    }
}
