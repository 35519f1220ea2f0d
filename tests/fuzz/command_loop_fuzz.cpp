// SPDX-License-Identifier: GPL-3.0-or-later
// A coverage-guided fuzzer of the command loop, for clang's libFuzzer. Each
// input is what an interface sends: its bytes, cut into lines as standard input
// cuts them, go through the real command loop, search and clock. Every search
// is held to depth 2, so every input ends; a watchdog ends the process with the
// line it hangs on if one does not. What the engine writes is then judged:
//
// - every write is whole lines, and every line is one of the protocol's;
// - every reply the main thread writes is the one its command calls for (the
//   feature lines, the pong, the unknown-command echo, the refusal of a move);
// - every move the engine plays is legal, with the result line our rules give,
//   on the game replayed here from the accepted moves, "new", "setboard",
//   "undo" and "remove", edit mode's set-ups, "white" and "black"; so are the
//   hints. After a FEN the engine cannot read, or a set-up that cannot arise,
//   it must refuse every move and answer "go" with "resign".
// - in analysis ("analyze" until "exit", "go" or "playother") the engine plays
//   no move, writes no result line and no hint, and every thinking line is
//   about the position before the command or the one after it; "." gets a
//   status line with the depth and nodes of a line written about the position
//   since its analysis began (0 0 before the first) and its number of legal
//   moves. (Whether an analysis writes a line at all before the next command
//   is up to the threads: a request replaced before the search thread takes
//   it up is never searched.)
//
// The engine's own moves come from the search thread while the main thread
// reads the next commands, and which command changed the game before a move
// and which after is decided by who took the game's lock first; the lines do
// not always tell. The replay keeps every game the lines seen so far allow
// (almost always one) and fails when none is left.
//
// An input whose first line is "uci" runs the UCI front end instead, judged by
// its own rules (uci_judge.cpp).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "fen.h"
#include "judge.h"
#include "lines.h"
#include "search.h"
#include "session_record.h"
#include "table.h"
#include "uci.h"
#include "uci_judge.h"
#include "xboard.h"

namespace
{

// The depth that every search is held to.
constexpr const char* depth_cap_line = "sd 2\n";
// Input lines taken from one input; the rest is dropped, so that no input
// makes the engine search for long.
constexpr std::size_t most_lines = 400;
// An input that runs longer than this hangs.
constexpr auto input_time_limit = std::chrono::seconds(30);
// Games kept by the replay before it gives up judging the input's moves.
constexpr std::size_t most_games = 64;

// Ends the process, with a message naming the line the loop is on, when an
// input runs past its time. One thread for the whole run, armed per input.
class watchdog
{
  public:
    watchdog() : guard_thread([this] { watch(); }) { guard_thread.detach(); }

    void arm()
    {
        std::lock_guard<std::mutex> hold(lock);
        deadline = std::chrono::steady_clock::now() + input_time_limit;
        ++input;
        armed = true;
        stage.clear();
        wake.notify_all();
    }
    void disarm()
    {
        std::lock_guard<std::mutex> hold(lock);
        armed = false;
        wake.notify_all();
    }
    void at(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(lock);
        stage = line;
    }

  private:
    void watch()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [this] { return armed; });
            const unsigned long watched = input;
            if (wake.wait_until(hold, deadline, [&] { return !armed || input != watched; }))
                continue;
            std::fprintf(stderr, "command loop stuck on the line \"%s\"\n", escaped(stage).c_str());
            std::abort();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    bool armed = false;
    unsigned long input = 0;
    std::chrono::steady_clock::time_point deadline;
    std::string stage;
    std::thread guard_thread;
};

watchdog* the_watchdog = nullptr;

// The input's bytes as the loop's lines, cut as standard input cuts them (at a
// line feed, a carriage return or both together; a line keeps at most
// stdin_lines::longest_line characters and its line end), with the blank lines
// before the first command dropped as the engine's start does, and with the
// depth held down: the depth cap comes first, and again after every line that
// may raise the depth ("sd ..." and "new", which sets 16). An input whose
// first command is "uci" speaks UCI: its lines are kept up to the UCI front
// end's length, and every "go" is held to depth 2 by its own line. Time
// controls stay as they come: a search held to depth 2 ends there whatever its
// clock says, and the clock's arithmetic is fuzzed with them. Also takes the
// engine's writes, each into the window of the line being worked on.
class session : public line_source, public line_sink
{
  public:
    // The first line that is not blank picks the protocol, as the engine's main does.
    session(const std::uint8_t* data, std::size_t size)
        : bytes(reinterpret_cast<const char*>(data), size)
    {
        std::string first;
        bool more = cut(first, stdin_lines::longest_line);
        while (more && has_line_end(first) && is_blank(first))
            more = cut(first, stdin_lines::longest_line);
        uci_mode = more && uci::is_uci_line(first);
        // The first command is given again, from its first byte.
        at = start;
        after_carriage_return = false;
        if (!uci_mode)
            pending.push_back(depth_cap_line);
    }

    bool speaks_uci() const { return uci_mode; }

    bool next_line(std::string& line) override
    {
        if (pending.empty() && !take_line())
            return false;
        line = pending.front();
        pending.erase(pending.begin());
        the_watchdog->at(line);
        std::lock_guard<std::mutex> hold(lock);
        windows.push_back({line, {}});
        return true;
    }

    void write(const std::string& text) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (windows.empty())
            windows.push_back({"(before the first line)", {}});
        windows.back().writes.push_back({text, std::this_thread::get_id() == main_thread});
    }

    // Read only once the loop has ended.
    const std::vector<command_window>& record() const { return windows; }

  private:
    // The next line of the bytes, its line end given as a line feed; false at
    // their end. Leaves "start" at the line's first byte.
    bool cut(std::string& line, std::size_t longest)
    {
        if (at < bytes.size() && bytes[at] == '\n' && after_carriage_return)
            ++at;
        after_carriage_return = false;
        start = at;
        if (at >= bytes.size())
            return false;
        std::size_t end = bytes.find_first_of("\r\n", at);
        const bool line_end = end != std::string::npos;
        if (!line_end)
            end = bytes.size();
        line = bytes.substr(at, std::min(end - at, longest)) + (line_end ? "\n" : "");
        after_carriage_return = line_end && bytes[end] == '\r';
        at = line_end ? end + 1 : end;
        return true;
    }

    // Cuts the next line off the input; false at its end.
    bool take_line()
    {
        std::string line;
        if (lines_taken >= most_lines ||
            !cut(line, uci_mode ? uci::longest_line : stdin_lines::longest_line))
            return false;
        ++lines_taken;
        if (uci_mode) {
            pending.push_back(uci_capped_line(line));
            return true;
        }
        // A table of a few megabytes at most: a fuzzed size must not take the
        // machine's memory.
        if (line.rfind("memory", 0) == 0)
            line = line.back() == '\n' ? "memory 4\n" : "memory 4";
        pending.push_back(line);
        if (line.rfind("sd", 0) == 0 || line.rfind("new", 0) == 0)
            pending.push_back(depth_cap_line);
        return true;
    }

    const std::string bytes;
    bool uci_mode = false;
    std::size_t at = 0;
    std::size_t start = 0;
    bool after_carriage_return = false;
    std::size_t lines_taken = 0;
    std::vector<std::string> pending;
    const std::thread::id main_thread = std::this_thread::get_id();
    std::mutex lock;
    std::vector<command_window> windows;
};

// What a command line is to the xboard loop: its command text, then the line
// end if it had one. Commands are told apart by their leading characters.
std::string xboard_text(const std::string& line)
{
    return command_text(line) + (has_line_end(line) ? "\n" : "");
}

enum class kind {
    quit,
    silent, // writes nothing and leaves the board alone
    option, // "option NAME=VALUE": silent but for a book that cannot be read
    protover,
    new_game,
    setboard,
    edit,
    edit_line, // a line in edit mode
    edit_end,  // "." in edit mode
    side,      // "white" or "black"
    go,
    usermove, // "usermove" or a line that starts with two squares
    ping,
    hint,
    undo,
    remove,
    playother,
    analyze,
    exit,
    status,
    unknown,
};

// The command table: each name compared over its own length, rows in order;
// then a move, bare. In edit mode every line but "quit" is one of its own.
kind kind_of(const std::string& text, bool editing)
{
    if (editing && text.rfind("quit", 0) != 0)
        return command_text(text) == "." ? kind::edit_end : kind::edit_line;
    const std::pair<const char*, kind> rows[] = {
        {"quit", kind::quit},           {"xboard", kind::silent},
        {"protover", kind::protover},   {"accepted", kind::silent},
        {"rejected", kind::silent},     {"new", kind::new_game},
        {"setboard", kind::setboard},   {"edit", kind::edit},
        {"force", kind::silent},        {"go", kind::go},
        {"playother", kind::playother}, {"white", kind::side},
        {"black", kind::side},          {"level", kind::silent},
        {"st", kind::silent},           {"sd", kind::silent},
        {"time", kind::silent},         {"otim", kind::silent},
        {"usermove", kind::usermove},   {"?", kind::silent},
        {"ping", kind::ping},           {"draw", kind::silent},
        {"hint", kind::hint},           {"undo", kind::undo},
        {"remove", kind::remove},       {"hard", kind::silent},
        {"easy", kind::silent},         {"post", kind::silent},
        {"nopost", kind::silent},       {"analyze", kind::analyze},
        {"exit", kind::exit},           {".", kind::status},
        {"memory", kind::silent},       {"option", kind::option},
    };
    for (auto [name, k] : rows)
        if (text.rfind(name, 0) == 0)
            return k;
    return starts_with_squares(text) ? kind::usermove : kind::unknown;
}

// Depth, score, centiseconds and nodes (the score alone may be negative), then
// the moves of the variation, each after one space.
bool is_thinking_line(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    if (words.size() < 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& number = words[i];
        std::size_t sign = i == 1 && number.size() > 1 && number[0] == '-' ? 1 : 0;
        if (number.size() == sign ||
            number.find_first_not_of("0123456789", sign) != std::string::npos)
            return false;
    }
    for (std::size_t i = 4; i < words.size(); ++i)
        if (!is_move_text(words[i]))
            return false;
    return true;
}

bool is_result_line(const std::string& line)
{
    for (const char* result : {"1-0 {White mates}", "0-1 {Black mates}", "1/2-1/2 {Stalemate}",
                               "1/2-1/2 {Insufficient material}", "1/2-1/2 {Threefold repetition}",
                               "1/2-1/2 {Fifty move rule}"})
        if (line == result)
            return true;
    return false;
}

// One move the engine played, with the result line written with it.
struct engine_move {
    std::string text;
    std::optional<std::string> result;
};

// A window as the replay needs it: the command, the engine's moves in the
// order written, and the one reply of the main thread with the number of moves
// written before it.
struct step {
    std::string text;
    kind what;
    std::vector<engine_move> moves;
    std::optional<std::string> reply;
    std::size_t moves_before_reply = 0;
    // The thinking lines written: "DEPTH NODES" and the variation.
    struct thinking_line {
        std::string depth_and_nodes;
        std::vector<std::string> variation;
    };
    std::vector<thinking_line> thinking;
    std::size_t thinking_before_reply = 0;
};

// A game as the replay keeps it: where it started ("new" or a "setboard"
// FEN), the board and the moves since. A game whose position the engine cannot
// know (after a bad FEN or "edit") has no board to judge moves on.
struct game {
    std::string start;
    board position;
    std::vector<std::uint32_t> moves;
    bool unknown = false;
    // In edit mode: the placement set up so far, FEN letters by square (a8 to
    // h1, '.' for an empty one), and the colour of the pieces placed next.
    std::string placement;
    int edit_colour = WHITE;
    bool result_pending = false; // a finished set position, announced at "go"
    bool analysing = false;
    // "DEPTH NODES" of the thinking lines about the position since its
    // analysis began.
    std::vector<std::string> analysis_lines;

    // Analysed now: known and not finished.
    bool live() { return analysing && !unknown && position.get_status(true) == IN_PROGRESS; }

    bool operator==(const game& other) const
    {
        return start == other.start && moves == other.moves && unknown == other.unknown &&
               placement == other.placement && edit_colour == other.edit_colour &&
               result_pending == other.result_pending && analysing == other.analysing &&
               analysis_lines == other.analysis_lines;
    }
};

// The refusal of a position, named by its FEN.
std::string illegal_position(const std::string& fen)
{
    return "tellusererror Illegal position: " + fen + "\n";
}

// The FEN of a "setboard" command.
std::string fen_of(const std::string& text)
{
    std::string fen = text.size() > 9 ? text.substr(9) : "";
    if (!fen.empty() && fen.back() == '\n')
        fen.pop_back();
    return fen;
}

// The reply a command of this text must write whatever the game, or nothing
// when it depends on the game (a decoded move, a hint) or there is none.
std::optional<std::string> fixed_reply(const std::string& text, kind what)
{
    switch (what) {
    case kind::ping:
        return "po" + text.substr(2) + "\n";
    case kind::unknown:
        return "Error (unknown command): " + text + "\n";
    default:
        return std::nullopt;
    }
}

// The move text of a "usermove" command, or the whole line of a bare move, as
// sent: without the line end and the spaces and tabs at its end.
std::string sent_move(const std::string& text)
{
    std::string sent =
        text.rfind("usermove", 0) == 0 ? (text.size() > 9 ? text.substr(9) : "") : text;
    while (!sent.empty() && (sent.back() == '\n' || sent.back() == ' ' || sent.back() == '\t'))
        sent.pop_back();
    return sent;
}

// The move a sent text names in our own notation (four squares and a
// promotion letter, written in either case), or nothing when it is not one.
std::optional<std::string> named_move(const std::string& sent)
{
    std::string text = sent;
    if (text.size() == 5)
        text[4] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
    if (!is_move_text(text))
        return std::nullopt;
    return text;
}

// Whether a line in edit mode is one of its own: "#", "c", "." or a piece
// letter (either case) or "x" with a square; and what it does to the set-up.
bool edit(game& g, const std::string& line)
{
    const std::string text = command_text(line);
    auto square = [&](std::size_t& index) {
        if (text.size() != 3 || text[1] < 'a' || text[1] > 'h' || text[2] < '1' || text[2] > '8')
            return false;
        index = static_cast<std::size_t>(('8' - text[2]) * 8 + (text[1] - 'a'));
        return true;
    };
    std::size_t at = 0;
    if (text == "#") {
        g.placement.assign(64, '.');
    } else if (text == "c") {
        g.edit_colour ^= 1;
    } else if (!text.empty() && (text[0] == 'x' || text[0] == 'X') && square(at)) {
        g.placement[at] = '.';
    } else if (!text.empty() && std::string("PNBRQKpnbrqk").find(text[0]) != std::string::npos &&
               square(at)) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        g.placement[at] = g.edit_colour == WHITE ? upper : static_cast<char>(std::tolower(upper));
    } else {
        return text == ".";
    }
    return true;
}

// The placement of a position, as edit mode keeps it.
std::string placement_of(const board& b)
{
    std::string placement;
    const std::string fen = write_fen(b);
    for (char c : fen.substr(0, fen.find(' ')))
        if (c >= '1' && c <= '8')
            placement.append(static_cast<std::size_t>(c - '0'), '.');
        else if (c != '/')
            placement += c;
    return placement;
}

// The FEN that a set-up stands for: its placement, the side to move as it was,
// the castling rights that the reader keeps, no en-passant square.
std::string fen_of_edit(const game& g)
{
    std::string fen;
    for (int rank = 0; rank < 8; ++rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = g.placement[static_cast<std::size_t>(rank * 8 + file)];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty > 0)
                fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty > 0)
            fen += static_cast<char>('0' + empty);
        if (rank < 7)
            fen += '/';
    }
    board b = g.position;
    return fen + (b.get_whose() == WHITE ? " w" : " b") + " KQkq - 0 1";
}

// Checks what does not depend on the game; returns the window as a replay step.
step check_lines(const std::vector<command_window>& record, std::size_t index, bool editing)
{
    const command_window& window = record[index];
    step s;
    s.text = xboard_text(window.line);
    s.what = kind_of(s.text, editing);
    auto wrong = [&](const std::string& what, const std::string& text) {
        fail(what + ": \"" + escaped(text) + "\"", record, index);
    };
    for (const write_record& w : window.writes) {
        if (w.text.empty() || w.text.back() != '\n')
            wrong("a write that is not whole lines", w.text);
        std::vector<std::string> lines = lines_of(w.text);
        if (!w.from_main) {
            if (lines.size() == 1 && is_thinking_line(lines[0])) {
                // Depth, score, centiseconds, nodes, then the variation.
                std::vector<std::string> words;
                for (std::size_t at = 0; at != std::string::npos;) {
                    const std::size_t end = lines[0].find(' ', at);
                    words.push_back(lines[0].substr(at, end == std::string::npos ? end : end - at));
                    at = end == std::string::npos ? end : end + 1;
                }
                s.thinking.push_back({words[0] + " " + words[3], {words.begin() + 4, words.end()}});
                continue;
            }
            if (lines[0].rfind("move ", 0) != 0 || !is_move_text(lines[0].substr(5)) ||
                lines.size() > 2 || (lines.size() == 2 && !is_result_line(lines[1])))
                wrong("not a thinking line or a move", w.text);
            engine_move m{lines[0].substr(5), std::nullopt};
            if (lines.size() == 2)
                m.result = lines[1];
            s.moves.push_back(m);
            continue;
        }
        if (s.reply)
            wrong("a second reply to one command", w.text);
        s.reply = w.text;
        s.moves_before_reply = s.moves.size();
        s.thinking_before_reply = s.thinking.size();
    }

    const std::string reply = s.reply.value_or("");
    switch (s.what) {
    case kind::protover: {
        std::vector<std::string> lines = lines_of(reply);
        if (lines.empty() || lines.back() != "feature done=1")
            wrong("the features do not end with done=1", reply);
        for (const auto& line : lines)
            if (line.rfind("feature ", 0) != 0)
                wrong("not a feature line", line);
        break;
    }
    case kind::setboard:
        if (s.reply && reply != illegal_position(fen_of(s.text)))
            wrong("not the answer to a FEN", reply);
        break;
    case kind::side:
    case kind::edit_end:
        if (s.reply && reply.rfind("tellusererror Illegal position: ", 0) != 0)
            wrong("not the answer to a position set", reply);
        break;
    case kind::edit_line: {
        game scratch;
        scratch.placement.assign(64, '.');
        if (reply != (edit(scratch, s.text) ? "" : *fixed_reply(s.text, kind::unknown)))
            wrong("not the reply to a line of edit mode", reply);
        break;
    }
    case kind::go:
        if (s.reply && reply != "resign\n" &&
            !(lines_of(reply).size() == 1 && is_result_line(lines_of(reply)[0])))
            wrong("not a resignation or a result line", reply);
        break;
    case kind::ping:
    case kind::unknown:
        if (reply != *fixed_reply(s.text, s.what))
            wrong("not the reply to the command", reply);
        break;
    case kind::usermove: {
        const std::string sent = sent_move(s.text);
        if (!named_move(sent)) {
            if (reply != "Illegal move: " + sent + "\n")
                wrong("a text that is no move not refused as sent", reply);
        } else if (s.reply && reply != "Illegal move: " + sent + "\n" &&
                   !(lines_of(reply).size() == 1 && is_result_line(lines_of(reply)[0]))) {
            wrong("not a refusal or a result line", reply);
        }
        break;
    }
    case kind::exit:
    case kind::status:
        break; // the answer depends on the mode: the replay judges it
    case kind::hint:
        if (s.reply && (reply.rfind("Hint: ", 0) != 0 || lines_of(reply).size() != 1 ||
                        !is_move_text(lines_of(reply)[0].substr(6))))
            wrong("not a hint line", reply);
        break;
    case kind::option:
        if (s.reply && (reply.rfind("telluser book ", 0) != 0 || lines_of(reply).size() != 1 ||
                        !reply.ends_with(": playing without it\n")))
            wrong("not the answer to an option", reply);
        break;
    default:
        if (s.reply)
            wrong("a reply to a command that has none", reply);
    }
    return s;
}

// The replay. A game moves through a step by the engine's moves and the
// command's change of the board, placed at each point the board's lock allows;
// each placement that fits what was written is a game kept for the next step.
class replay
{
  public:
    replay() { games.push_back(game{}); }

    bool judging() const { return !games.empty(); }

    // False, with the reason, when no game fits the step.
    bool advance(const step& s, std::string& reason)
    {
        if (s.moves.empty() && s.thinking.empty() && leaves_board(s))
            return true;
        std::vector<game> next;
        for (const game& g : games) {
            std::vector<game> reached;
            outcomes(g, s, reached, reason);
            for (game& n : reached)
                if (fits_analysis(g, n, s, reason))
                    keep(next, std::move(n));
        }
        if (next.empty())
            return false;
        games = next.size() > most_games ? std::vector<game>{} : std::move(next);
        return true;
    }

  private:
    // Most commands change no game and need no judging without the engine's moves.
    static bool leaves_board(const step& s)
    {
        switch (s.what) {
        case kind::new_game:
        case kind::setboard:
        case kind::edit:
        case kind::edit_line:
        case kind::edit_end:
        case kind::side:
        case kind::go:
        case kind::undo:
        case kind::remove:
        case kind::playother:
        case kind::analyze:
        case kind::exit:
        case kind::status:
            return false;
        case kind::usermove:
            return !named_move(sent_move(s.text));
        case kind::hint:
            return !s.reply;
        default:
            return true;
        }
    }

    static void keep(std::vector<game>& kept, game g)
    {
        for (const game& k : kept)
            if (k == g)
                return;
        kept.push_back(std::move(g));
    }

    // While the game is analysed before and after the command, every thinking
    // line is about the position before it or the one after it. Once analysed,
    // a line about the position after is kept as one of its analysis.
    static bool fits_analysis(const game& before, game& after, const step& s, std::string& reason)
    {
        if (!after.analysing)
            return true;
        for (const auto& line : s.thinking) {
            const bool now = !after.unknown && legal_line(after.position, line.variation);
            if (now)
                after.analysis_lines.push_back(line.depth_and_nodes);
            if (!now && before.analysing &&
                (before.unknown || !legal_line(before.position, line.variation))) {
                std::string text;
                for (const auto& m : line.variation)
                    text += " " + m;
                reason = "in analysis the thinking line" + text + " is about neither position";
                return false;
            }
        }
        return true;
    }

    static bool legal_line(board position, const std::vector<std::string>& variation)
    {
        for (const auto& text : variation) {
            auto m = legal_move(position, text);
            if (!m)
                return false;
            position.make(*m);
        }
        return true;
    }

    // Plays the engine's moves [from, to) of the step; false at one that our
    // rules do not allow there.
    static bool play_engine(game& g, const step& s, std::size_t from, std::size_t to,
                            std::string& reason)
    {
        for (std::size_t i = from; i < to; ++i) {
            const engine_move& em = s.moves[i];
            if (g.analysing) {
                reason = "the engine moved " + em.text + " in analysis";
                return false;
            }
            if (g.unknown) {
                reason = "the engine moved " + em.text + " on a board it does not know";
                return false;
            }
            if (g.position.get_status(true) != IN_PROGRESS) {
                reason = "the engine moved " + em.text + " in a finished game";
                return false;
            }
            auto m = legal_move(g.position, em.text);
            if (!m) {
                reason = "the engine's move " + em.text + " is not legal";
                return false;
            }
            g.position.make(*m);
            g.moves.push_back(m->bits());
            g.result_pending = false;
            const char* expected = expected_result(g.position);
            if (em.result.value_or("") != (expected ? expected : "")) {
                reason = "after the engine's move " + em.text + " the result line is \"" +
                         em.result.value_or("") + "\", not \"" + (expected ? expected : "") + "\"";
                return false;
            }
        }
        return true;
    }

    // The game a "setboard" leaves: its FEN's position, or none the engine
    // can know (whose board stays as it was, for a later set-up to edit).
    static game set_up(const std::string& fen, const board& before)
    {
        game g;
        g.start = fen;
        std::string error;
        if (!set_fen(g.position, fen, error)) {
            g.position = before;
            g.unknown = true;
            return g;
        }
        g.result_pending = expected_result(g.position) != nullptr;
        return g;
    }

    static void take_back(game& g, int plies)
    {
        for (int i = 0; i < plies; ++i) {
            g.position.unmake();
            g.moves.pop_back();
        }
    }

    static void outcomes(const game& start, const step& s, std::vector<game>& kept,
                         std::string& reason)
    {
        const std::size_t count = s.moves.size();
        switch (s.what) {
        case kind::new_game: {
            // A thinking search's move comes before the new game or not at all.
            game g = start;
            if (!play_engine(g, s, 0, count, reason))
                return;
            game fresh;
            fresh.analysing = start.analysing;
            keep(kept, std::move(fresh));
            return;
        }
        case kind::setboard:
        case kind::edit_end:
        case kind::side: {
            // As "new": a thinking search's move comes first or not at all.
            // The end of edit mode sets up the FEN of its placement; "white"
            // and "black" change the side to move as a FEN would, or nothing
            // when it is already on move or the board is not known.
            game g = start;
            if (!play_engine(g, s, 0, count, reason))
                return;
            std::string fen;
            if (s.what == kind::setboard) {
                fen = fen_of(s.text);
            } else if (s.what == kind::edit_end) {
                fen = fen_of_edit(g);
            } else {
                const int side = s.text.rfind("white", 0) == 0 ? WHITE : BLACK;
                if (g.unknown || g.position.get_whose() == side) {
                    if (s.reply) {
                        reason = "a side put on move that was on move was refused";
                        return;
                    }
                    keep(kept, g);
                    return;
                }
                fen = write_fen(g.position);
                const std::size_t side_field = fen.find(' ') + 1;
                fen[side_field] = side == WHITE ? 'w' : 'b';
                const std::size_t passant = fen.find(' ', fen.find(' ', side_field) + 1) + 1;
                fen.replace(passant, fen.find(' ', passant) - passant, "-");
            }
            game next = set_up(fen, g.position);
            if (s.reply.value_or("") != (next.unknown ? illegal_position(fen) : "")) {
                reason = next.unknown ? "the bad position " + fen + " was not refused by name"
                                      : "the good position " + fen + " was refused";
                return;
            }
            next.analysing = start.analysing;
            keep(kept, std::move(next));
            return;
        }
        case kind::edit: {
            // A thinking search's move comes first or not at all; the set-up
            // starts from the board as it stands.
            game g = start;
            if (!play_engine(g, s, 0, count, reason))
                return;
            g.placement = placement_of(g.position);
            g.edit_colour = WHITE;
            g.analysis_lines.clear();
            keep(kept, g);
            return;
        }
        case kind::edit_line: {
            game g = start;
            edit(g, s.text);
            if (play_engine(g, s, 0, count, reason))
                keep(kept, g);
            return;
        }
        case kind::go: {
            // Without the interface's board the answer is a resignation; a set
            // position already finished gets its result line, once. An
            // analysis is left first.
            game g = start;
            g.analysing = false;
            if (!play_engine(g, s, 0, s.moves_before_reply, reason))
                return;
            const char* expected =
                g.position.get_status(true) != IN_PROGRESS ? expected_result(g.position) : nullptr;
            const std::string due = g.unknown          ? "resign\n"
                                    : g.result_pending ? std::string(expected) + "\n"
                                                       : "";
            if (s.reply.value_or("") != due) {
                reason = "go was answered \"" + escaped(s.reply.value_or("")) + "\", not \"" +
                         escaped(due) + "\"";
                return;
            }
            g.result_pending = false;
            if (play_engine(g, s, s.moves_before_reply, count, reason))
                keep(kept, g);
            return;
        }
        case kind::undo:
        case kind::remove: {
            // With enough moves to take back, the thinking search's move comes
            // first or not at all; with too few the command does nothing, and
            // the search may move before or after it.
            const int plies = s.what == kind::undo ? 1 : 2;
            game g = start;
            if (!play_engine(g, s, 0, count, reason))
                return;
            if (start.position.history_length() < plies || start.unknown)
                keep(kept, g);
            if (start.unknown)
                return;
            if (g.position.history_length() >= plies) {
                take_back(g, plies);
                g.analysis_lines.clear();
                keep(kept, g);
            }
            return;
        }
        case kind::hint: {
            game g = start;
            if (!play_engine(g, s, 0, s.moves_before_reply, reason))
                return;
            if (s.reply) {
                std::string hint = lines_of(*s.reply)[0].substr(6);
                if (g.analysing) {
                    reason = "a hint in analysis";
                    return;
                }
                if (g.unknown || !legal_move(g.position, hint)) {
                    reason = "the hint " + hint + " is not a legal move";
                    return;
                }
            }
            if (play_engine(g, s, s.moves_before_reply, count, reason))
                keep(kept, g);
            return;
        }
        case kind::usermove:
            if (named_move(sent_move(s.text)))
                user_move(start, s, kept, reason);
            else if (game g = start; play_engine(g, s, 0, count, reason))
                keep(kept, g);
            return;
        case kind::playother:
        case kind::analyze: {
            // A thinking search's move comes first or not at all; "analyze"
            // starts the analysis of the board, "playother" leaves it.
            game g = start;
            if (!play_engine(g, s, 0, count, reason))
                return;
            g.analysing = s.what == kind::analyze;
            g.analysis_lines.clear();
            keep(kept, g);
            return;
        }
        case kind::exit:
        case kind::status: {
            // Outside analysis the lines they always were: unknown commands.
            game g = start;
            if (!play_engine(g, s, 0, count, reason))
                return;
            const std::string unknown = *fixed_reply(s.text, kind::unknown);
            if (!g.analysing) {
                if (s.reply.value_or("") != unknown) {
                    reason = "outside analysis \"" + escaped(s.text) + "\" was answered \"" +
                             escaped(s.reply.value_or("")) + "\"";
                    return;
                }
            } else if (s.what == kind::exit) {
                if (s.reply) {
                    reason = "exit was answered";
                    return;
                }
                g.analysing = false;
            } else if (!status_fits(g, s, reason)) {
                return;
            }
            keep(kept, g);
            return;
        }
        default: {
            game g = start;
            if (play_engine(g, s, 0, count, reason))
                keep(kept, g);
            return;
        }
        }
    }

    // A live analysis answers "." with "stat01: TIME NODES DEPTH 0 LEGAL", any
    // other nothing: the depth and nodes of a line about the position written
    // before the answer, or 0 0.
    static bool status_fits(game& g, const step& s, std::string& reason)
    {
        const std::optional<std::string>& reply = s.reply;
        if (!g.live()) {
            if (reply)
                reason = "a status line without an analysis: " + escaped(*reply);
            return !reply;
        }
        const std::string text = reply.value_or("");
        std::vector<std::string> words;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find_first_of(" \n", at);
            words.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        bool numbers = words.size() == 6 && words[0] == "stat01:" && text.back() == '\n';
        for (std::size_t i = 1; numbers && i < 6; ++i)
            numbers =
                !words[i].empty() && words[i].find_first_not_of("0123456789") == std::string::npos;
        if (!numbers || words[4] != "0" ||
            words[5] != std::to_string(legal_moves(g.position).size())) {
            reason = "not the status line of the analysis: \"" + escaped(text) + "\"";
            return false;
        }
        std::vector<std::string> written = g.analysis_lines;
        written.push_back("0 0");
        for (std::size_t i = 0; i < s.thinking_before_reply; ++i)
            if (legal_line(g.position, s.thinking[i].variation))
                written.push_back(s.thinking[i].depth_and_nodes);
        if (std::find(written.begin(), written.end(), words[3] + " " + words[2]) == written.end()) {
            reason = "the status line " + escaped(text) + " names no line of the analysis";
            return false;
        }
        return true;
    }

    // The interface's move is refused or played at the point of its reply, if
    // any; a move played without a reply may come before or after each of the
    // engine's moves.
    static void user_move(const game& start, const step& s, std::vector<game>& kept,
                          std::string& reason)
    {
        const std::string text = *named_move(sent_move(s.text));
        const bool refused = s.reply && s.reply->rfind("Illegal move: ", 0) == 0;
        const std::size_t first = s.reply ? s.moves_before_reply : 0;
        const std::size_t last = s.reply ? s.moves_before_reply : s.moves.size();
        for (std::size_t at = first; at <= last; ++at) {
            game g = start;
            if (!play_engine(g, s, 0, at, reason))
                return;
            auto m = g.unknown ? std::nullopt : legal_move(g.position, text);
            if (refused) {
                if (m) {
                    reason = "the legal move " + text + " was refused";
                    continue;
                }
            } else {
                if (!m) {
                    reason = "the illegal move " + text + " was played";
                    continue;
                }
                g.position.make(*m);
                g.moves.push_back(m->bits());
                g.result_pending = false;
                g.analysis_lines.clear();
                // An analysis writes no result: nothing at all.
                const char* expected = g.analysing ? nullptr : expected_result(g.position);
                std::string written = s.reply ? lines_of(*s.reply)[0] : "";
                if (written != (expected ? expected : "")) {
                    reason = "after the move " + text + " the result line is \"" + written +
                             "\", not \"" + (expected ? expected : "") + "\"";
                    continue;
                }
            }
            if (play_engine(g, s, at, s.moves.size(), reason))
                keep(kept, g);
        }
    }

    std::vector<game> games;
};

void judge(const std::vector<command_window>& record)
{
    replay games;
    bool editing = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        step s = check_lines(record, i, editing);
        editing = s.what == kind::edit || (editing && s.what != kind::edit_end);
        std::string reason;
        if (games.judging() && !games.advance(s, reason))
            fail("no game fits the engine's lines: " + reason, record, i);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Fixed keys, so that an input replays the same way.
    board::seed_keys(2026);
    the_watchdog = new watchdog;
    return 0;
}

// One input through a front end of this kind, with the search and clock it
// writes through, all gone before the writes are judged.
template <class front_end> void run_front_end(session& input)
{
    table transpositions(1);
    history counters;
    front_end front;
    chess_clock clock;
    search searcher(&transpositions, &counters, &clock, &front);
    set_line_sink(&input);
    front.loop(&searcher, &clock, &input);
    set_line_sink(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    the_watchdog->arm();
    session input(data, size);
    const bool uci_session = input.speaks_uci();
    if (uci_session)
        run_front_end<uci>(input);
    else
        run_front_end<xboard>(input);
    the_watchdog->disarm();
    if (uci_session)
        judge_uci(input.record());
    else
        judge(input.record());
    return 0;
}
