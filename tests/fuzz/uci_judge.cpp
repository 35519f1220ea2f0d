// SPDX-License-Identifier: GPL-3.0-or-later
// The judge of a UCI session in the command-loop fuzzer. The game is replayed
// here from each "position", by the FEN reader and our rules; each "go" takes
// the game as it then stood into a queue of searches still to answer. A search
// always ends, its move written, before the next one starts, so every info line
// belongs to the oldest search in the queue and every "bestmove" answers it.
#include "uci_judge.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <optional>

#include "board.h"
#include "book.h"
#include "fen.h"
#include "judge.h"
#include "lines.h"
#include "search.h"
#include "uci_strength.h"

namespace
{

const char* const command_names[] = {"uci",      "debug",      "isready",  "setoption",
                                     "register", "ucinewgame", "position", "go",
                                     "stop",     "ponderhit",  "quit"};

// The command a line runs and the words after it: the first word that names
// one; an empty name when none does.
std::pair<std::string, std::vector<std::string>> command_of(const std::string& line)
{
    const std::vector<std::string> words = words_of(command_text(line));
    for (std::size_t at = 0; at < words.size(); ++at)
        for (const char* name : command_names)
            if (words[at] == name)
                return {name, std::vector<std::string>(words.begin() + at + 1, words.end())};
    return {"", {}};
}

// The game after a "position" command, or nothing when it must be refused.
std::optional<board> position_of(const std::vector<std::string>& args)
{
    board b;
    std::size_t at = 1;
    if (!args.empty() && args[0] == "startpos") {
        b.set_board();
    } else if (!args.empty() && args[0] == "fen") {
        std::string fen;
        for (; at < args.size() && args[at] != "moves"; ++at)
            fen += (fen.empty() ? "" : " ") + args[at];
        std::string error;
        if (!set_fen(b, fen, error))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (at < args.size() && args[at] != "moves")
        return std::nullopt;
    for (++at; at < args.size(); ++at) {
        // A promotion's letter may come in either case.
        std::string text = args[at];
        if (text.size() == 5)
            text[4] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
        auto m = legal_move(b, text);
        if (!m)
            return std::nullopt;
        b.make(*m);
    }
    return b;
}

bool is_number(const std::string& word, bool sign_allowed)
{
    const std::size_t digits = sign_allowed && word.size() > 1 && word[0] == '-' ? 1 : 0;
    return word.size() > digits &&
           word.find_first_not_of("0123456789", digits) == std::string::npos;
}

// "info depth D seldepth D [multipv I] score cp S|mate M time T nodes N nps P
// hashfull H pv MOVES": the moves in the words, or nothing when the line has
// another shape.
std::optional<std::vector<std::string>> variation_of(const std::string& line)
{
    std::vector<std::string> w = words_of(line);
    if (w.size() > 6 && w[5] == "multipv") {
        if (!is_number(w[6], false) || w[6] == "0")
            return std::nullopt;
        w.erase(w.begin() + 5, w.begin() + 7);
    }
    if (w.size() < 18 || w[0] != "info" || w[1] != "depth" || w[3] != "seldepth" || w[4] != w[2] ||
        w[5] != "score" || (w[6] != "cp" && w[6] != "mate") || w[8] != "time" || w[10] != "nodes" ||
        w[12] != "nps" || w[14] != "hashfull" || w[16] != "pv" || !is_number(w[7], true))
        return std::nullopt;
    for (std::size_t i : {2, 9, 11, 13, 15})
        if (!is_number(w[i], false))
            return std::nullopt;
    if (w[15].size() > 4 || std::stoi(w[15]) > 1000)
        return std::nullopt;
    if (line.find("  ") != std::string::npos || line.back() == ' ')
        return std::nullopt;
    return std::vector<std::string>(w.begin() + 17, w.end());
}

// "info currmove MOVE currmovenumber K": the move, or nothing.
std::optional<std::string> current_move_of(const std::string& line)
{
    const std::vector<std::string> w = words_of(line);
    if (w.size() != 5 || w[0] != "info" || w[1] != "currmove" || w[3] != "currmovenumber" ||
        !is_number(w[4], false) || line != "info currmove " + w[2] + " currmovenumber " + w[4])
        return std::nullopt;
    return w[2];
}

bool is_go_word(const std::string& word)
{
    for (const char* name : {"searchmoves", "ponder", "wtime", "btime", "winc", "binc", "movestogo",
                             "depth", "nodes", "mate", "movetime", "infinite"})
        if (word == name)
            return true;
    return false;
}

// The moves listed after "searchmoves", up to the next word of "go".
std::vector<std::string> search_moves_of(const std::vector<std::string>& args)
{
    std::vector<std::string> listed;
    for (std::size_t at = 0; at < args.size(); ++at)
        if (args[at] == "searchmoves")
            for (; at + 1 < args.size() && !is_go_word(args[at + 1]); ++at)
                listed.push_back(args[at + 1]);
    return listed;
}

// The option lines that "uci" declares, in order.
std::string option_lines()
{
    return std::string("option name Hash type spin default 64 min 1 max ") +
           (sizeof(void*) < 8 ? "1024" : "32768") +
           "\noption name Clear Hash type button\n"
           "option name Ponder type check default false\n"
           "option name MultiPV type spin default 1 min 1 max 64\n"
           "option name UCI_AnalyseMode type check default false\n"
           "option name UCI_LimitStrength type check default false\n"
           "option name UCI_Elo type spin default " +
           std::to_string(elo_of_depth(max_iteration_depth)) + " min " +
           std::to_string(elo_of_depth(1)) + " max " +
           std::to_string(elo_of_depth(max_iteration_depth)) +
           "\n"
           "option name OwnBook type check default true\n"
           "option name BookFile type string default " +
           book_setting::default_file() + "\n";
}

// A search asked for and not yet answered: the game it searches, or nothing
// when the game had been refused; the root moves it may search (all when
// empty), and whether moves were listed of which none is legal.
struct asked {
    std::optional<board> game;
    std::vector<std::string> allowed;
    bool none_allowed = false;
};

class uci_replay
{
  public:
    explicit uci_replay(const std::vector<command_window>& record) : record(record)
    {
        game.emplace();
        game->set_board();
    }

    void run()
    {
        for (index = 0; index < record.size(); ++index)
            step(record[index]);
        if (searches.size() > 1)
            wrong("searches left without a bestmove at the end", std::to_string(searches.size()));
    }

  private:
    [[noreturn]] void wrong(const std::string& what, const std::string& text)
    {
        fail(what + ": \"" + escaped(text) + "\"", record, index);
    }

    void step(const command_window& window)
    {
        const auto [name, args] = command_of(window.line);
        if (name == "go") {
            asked a{game, {}, false};
            const std::vector<std::string> listed = search_moves_of(args);
            if (game)
                for (const std::string& text : listed)
                    if (board b = *game; legal_move(b, text))
                        a.allowed.push_back(text);
            a.none_allowed = !listed.empty() && a.allowed.empty();
            searches.push_back(a);
        }
        bool replied = false;
        bool refused_position = false;
        for (const write_record& w : window.writes) {
            if (w.text.empty() || w.text.back() != '\n')
                wrong("a write that is not whole lines", w.text);
            if (w.from_main && reply(name, w.text, replied))
                continue;
            for (const std::string& line : lines_of(w.text)) {
                if (w.from_main && name == "position" && line.rfind("info string ", 0) == 0 &&
                    !refused_position) {
                    refused_position = true;
                    continue;
                }
                search_line(line);
            }
        }
        if ((name == "uci" || name == "isready") && !replied)
            wrong("no reply to the command", window.line);
        if (name == "position") {
            game = position_of(args);
            if (refused_position == game.has_value())
                wrong(refused_position ? "a legal position refused" : "a bad position taken",
                      window.line);
        }
        if (name == "ucinewgame") {
            game.emplace();
            game->set_board();
        }
    }

    // The main thread's one reply to "uci" and "isready", and to "setoption"
    // when it refuses a value; false for any other write.
    bool reply(const std::string& name, const std::string& text, bool& replied)
    {
        std::string expected;
        if (name == "uci")
            expected = "id name Tarnwick 0.0 d6\nid author the Tarnwick developers\n" +
                       option_lines() + "uciok\n";
        else if (name == "isready")
            expected = "readyok\n";
        else if (name == "setoption" && text.rfind("info string ", 0) == 0 &&
                 lines_of(text).size() == 1)
            expected = text; // a value refused
        else
            return false;
        if (replied || text != expected)
            wrong("not the reply to the command", text);
        replied = true;
        return true;
    }

    // An info line or a best move of the oldest search still to answer; an
    // info string from the search says that a table size was refused.
    void search_line(const std::string& line)
    {
        if (line.rfind("info string ", 0) == 0)
            return;
        if (searches.empty())
            wrong("a line with no search to write it", line);
        asked& oldest = searches.front();
        if (line.rfind("bestmove ", 0) == 0) {
            best_move(oldest, line);
            searches.pop_front();
            return;
        }
        if (oldest.none_allowed)
            wrong("a search with no move to search", line);
        auto root_move = current_move_of(line);
        auto moves =
            root_move ? std::optional(std::vector<std::string>{*root_move}) : variation_of(line);
        if (!moves)
            wrong("not a line of the protocol", line);
        if (!oldest.game)
            wrong("a search of a refused position", line);
        if (!oldest.allowed.empty() && !moves->empty() &&
            std::find(oldest.allowed.begin(), oldest.allowed.end(), moves->front()) ==
                oldest.allowed.end())
            wrong("a root move that searchmoves leaves out", line);
        board b = *oldest.game;
        for (const auto& text : *moves) {
            auto m = legal_move(b, text);
            if (!m)
                wrong("the variation's move " + text + " is not legal", line);
            b.make(*m);
        }
    }

    void best_move(asked& search, const std::string& line)
    {
        const std::vector<std::string> w = words_of(line);
        if (line != "bestmove " + w[1] + (w.size() == 4 ? " ponder " + w[3] : "") ||
            (w.size() != 2 && (w.size() != 4 || w[2] != "ponder")))
            wrong("not a bestmove line", line);
        if (!search.game || search.none_allowed || legal_moves(*search.game).empty()) {
            if (line != "bestmove 0000")
                wrong("a move where there is none", line);
            return;
        }
        board b = *search.game;
        auto m = legal_move(b, w[1]);
        if (!m)
            wrong("the best move is not legal", line);
        b.make(*m);
        if (w.size() == 4 && !legal_move(b, w[3]))
            wrong("the ponder move is not legal after the best move", line);
    }

    const std::vector<command_window>& record;
    std::size_t index = 0;
    std::optional<board> game; // nothing while the game is refused
    std::deque<asked> searches;
};

} // namespace

std::string uci_capped_line(const std::string& line)
{
    const auto [name, args] = command_of(line);
    const std::string end = has_line_end(line) ? "\n" : "";
    if (name == "go")
        return command_text(line) + " depth 2" + end;
    // A table of a few megabytes at most: a fuzzed size must not take the machine's memory.
    if (name == "setoption" && args.size() == 4 && args[0] == "name" && args[2] == "value" &&
        args[3].size() > 1 && args[3].find_first_not_of("0123456789") == std::string::npos)
        return "setoption name " + args[1] + " value 4" + end;
    return line;
}

void judge_uci(const std::vector<command_window>& record)
{
    uci_replay(record).run();
}
