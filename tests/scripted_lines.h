// SPDX-License-Identifier: GPL-3.0-or-later
// Lines given to the command loop in-process, as they would come from the
// interface, each with its line end; and the engine's writes caught as they go
// out, one entry per write.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "xboard.h"

class scripted_lines : public line_source
{
  public:
    explicit scripted_lines(std::vector<std::string> script) : lines(std::move(script)) {}
    bool next_line(std::string& line) override
    {
        if (at == lines.size())
            return false;
        line = lines[at++] + "\n";
        return true;
    }

  private:
    std::vector<std::string> lines;
    std::size_t at = 0;
};

class caught_writes : public line_sink
{
  public:
    void write(const std::string& text) override
    {
        std::lock_guard<std::mutex> hold(lock);
        writes.push_back(text);
    }
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> hold(lock);
        return writes;
    }

  private:
    std::mutex lock;
    std::vector<std::string> writes;
};
