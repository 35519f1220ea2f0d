// SPDX-License-Identifier: GPL-3.0-or-later
// The command loop through a real engine process: exact bytes out for the
// commands that need no search, unknown commands, line handling and exits.
#include <gtest/gtest.h>
#include <random>

#include "driver.h"
#include "uci_strength.h"

namespace
{

const std::vector<std::string> feature_lines = {
    "feature ping=1",
    "feature playother=1",
    "feature usermove=1",
    "feature time=1",
    "feature draw=1",
    "feature sigint=0",
    "feature analyze=1",
    "feature myname=\"Tarnwick 0.0 d6\"",
    "feature variants=\"normal\"",
    "feature colors=0",
    "feature setboard=1",
    "feature memory=1",
    "feature option=\"MultiPV -spin 1 1 64\"",
    "feature option=\"OwnBook -check 1\"",
    // The book that comes with the engine, beside it in the build tree: the
    // line is matched up to the folder, which each system writes its own way.
    "feature option=\"BookFile -file ...openings.bin\"",
    "feature option=\"UCI_LimitStrength -check 0\"",
    "feature option=\"UCI_Elo -spin 1404 0 1404\"",
    "feature option=\"Variety -check 1\"",
    "feature done=1",
};

void expect_lines(engine_process& engine, const std::vector<std::string>& lines)
{
    for (const auto& expected : lines) {
        auto line = engine.read_line();
        ASSERT_TRUE(line.has_value()) << "missing: " << expected;
        if (const std::size_t dots = expected.find("..."); dots != std::string::npos) {
            EXPECT_EQ(line->rfind(expected.substr(0, dots), 0), 0u) << *line;
            EXPECT_TRUE(line->ends_with(expected.substr(dots + 3))) << *line;
            continue;
        }
        EXPECT_EQ(*line, expected);
    }
}

} // namespace

TEST(Protocol, WritesNothingUntilAsked)
{
    engine_process engine(engine_path());
    EXPECT_TRUE(engine.silent_for(300));
    engine.send("xboard");
    engine.send("accepted usermove");
    EXPECT_TRUE(engine.silent_for(300));
}

TEST(Protocol, ProtoverWritesTheFeatureLinesAndNothingElse)
{
    engine_process engine(engine_path());
    engine.send("xboard");
    engine.send("protover 2");
    expect_lines(engine, feature_lines);
    EXPECT_TRUE(engine.silent_for(300));
}

TEST(Protocol, PingAnswersWithTheWholeLineAndAnEmptyLine)
{
    engine_process engine(engine_path());
    engine.send("ping 12");
    expect_lines(engine, {"pong 12", ""});
    // A shorter line after a longer one reads nothing of the longer one.
    engine.send("ping 123456789");
    engine.send("ping 7");
    expect_lines(engine, {"pong 123456789", "", "pong 7", ""});
}

TEST(Protocol, UnknownCommandsEchoTheWholeLine)
{
    engine_process engine(engine_path());
    engine.send("random");
    engine.send("");
    engine.send("computer");
    engine.send("Ping 3");
    expect_lines(engine,
                 {"Error (unknown command): random", "", "Error (unknown command): ", "",
                  "Error (unknown command): computer", "", "Error (unknown command): Ping 3", ""});
}

TEST(Protocol, DrawHardAndEasyWriteNothing)
{
    engine_process engine(engine_path());
    engine.send("draw");
    engine.send("hard");
    engine.send("easy");
    engine.send("new");
    engine.send("ping 1");
    expect_lines(engine, {"pong 1", ""});
}

// One line is one command: nothing from the tail of a long line is ever run,
// and a line longer than the engine keeps is still one unknown command.
TEST(Protocol, LongLinesAreOneCommandEach)
{
    engine_process engine(engine_path());
    engine.send("new");
    engine.send("sd 1");
    engine.send(std::string(100, 'x'));
    expect_lines(engine, {"Error (unknown command): " + std::string(100, 'x'), ""});
    const std::string name = "name " + std::string(74, 'x') + "go";
    engine.send(name);
    expect_lines(engine, {"Error (unknown command): " + name, ""});
    const std::string huge = std::string(10000, 'y') + "quit";
    engine.send(huge);
    expect_lines(engine, {"Error (unknown command): " + std::string(4096, 'y'), ""});
    engine.send("ping 2");
    expect_lines(engine, {"pong 2", ""}); // no move came: the "go" was never run
    EXPECT_TRUE(engine.running());
}

// Interfaces on Windows end lines with a carriage return and a line feed, old
// ones on the Mac with a carriage return alone: CR LF is one line end, and a
// carriage return alone is one too, answered before anything follows it.
TEST(Protocol, CarriageReturnBeforeTheLineEndIsNotPartOfTheCommand)
{
    engine_process engine(engine_path());
    engine.send_raw("ping 1\r\nnew\r\nforce\r\nusermove e2e4\r\nhint\r\nping 3\r\n");
    expect_lines(engine, {"pong 1", "", "pong 3", ""});
    engine.send_raw("usermove e2e4\r\n"); // already played: White is not to move
    EXPECT_EQ(engine.read_line(), "Illegal move: e2e4");
    engine.send_raw("ping 4\rping 5\r\r\nping 6\n\rping 7\r");
    expect_lines(engine, {"pong 4", "", "pong 5", "", "Error (unknown command): ", "", "pong 6", "",
                          "Error (unknown command): ", "", "pong 7", ""});
    engine.send_raw("\nping 8\n"); // the line feed after the last carriage return
    expect_lines(engine, {"pong 8", ""});
}

// A nul character ends the command: the rest of its line is never read, not
// even as the text of a move, and the reply is that to the line cut there.
TEST(Protocol, NulEndsTheCommand)
{
    using namespace std::string_literals;
    engine_process engine(engine_path());
    engine.send("ping 1\0junk"s);
    engine.send("abc\0def"s);
    engine.send("new");
    engine.send("force");
    engine.send("usermove\0e2e4"s); // once read as e2e4
    engine.send("usermove e7e5");   // so White is still to move
    engine.send("usermove e2e4\0"s);
    engine.send("ping 2");
    expect_lines(engine, {"pong 1", "", "Error (unknown command): abc", "",
                          "Illegal move: ", "Illegal move: e7e5", "pong 2", ""});
}

// Bytes that are no UTF-8 and Ctrl-Z (which ends a text file on some systems)
// are characters like any other: echoed as they came, and the input goes on.
TEST(Protocol, InvalidUtf8AndCtrlZAreOrdinaryBytes)
{
    engine_process engine(engine_path());
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"\xff\xfe", {"Error (unknown command): \xff\xfe", ""}},
        {"caf\xc3(", {"Error (unknown command): caf\xc3(", ""}},
        {"\xed\xa0\x80", {"Error (unknown command): \xed\xa0\x80", ""}},
        {"\x1a", {"Error (unknown command): \x1a", ""}},
        {"ping 1\x1a", {"pong 1\x1a", ""}},
        {"new", {}},
        {"force", {}},
        {"usermove \xc3(e4", {"Illegal move: \xc3(e4"}},
        {"usermove e2e4\x1a", {"Illegal move: e2e4\x1a"}}, // named whole
        {"usermove e2e4", {}},
        {"usermove e2e4", {"Illegal move: e2e4"}},
    };
    for (const auto& [sent, expected] : rows) {
        SCOPED_TRACE(sent);
        engine.send(sent);
        expect_lines(engine, expected);
    }
    // Ctrl-Z before the next line is part of it, not the end of input.
    engine.send_raw("\x1a");
    engine.send("ping 2");
    engine.send("ping 3");
    expect_lines(engine, {"Error (unknown command): \x1aping 2", "", "pong 3", ""});
    EXPECT_TRUE(engine.running());
}

// Each build names itself by its depth cap, as its UCI "id name" does.
// The name, and the range of UCI_Elo: from depth 1's Elo to the build's cap's.
TEST(Protocol, EachBuildHasItsOwnNameAndEloRange)
{
    for (int depth = 5; depth <= 8; ++depth) {
        engine_process engine(engine_path(depth));
        engine.send("protover 2");
        const std::string name = "feature myname=\"Tarnwick 0.0 d" + std::to_string(depth) + "\"";
        const std::string top = std::to_string(elo_of_depth(depth));
        const std::string elo = "feature option=\"UCI_Elo -spin " + top + " " +
                                std::to_string(elo_of_depth(1)) + " " + top + "\"";
        EXPECT_TRUE(engine.read_until([&](const std::string& l) { return l == name; })) << depth;
        EXPECT_TRUE(engine.read_until([&](const std::string& l) { return l == elo; })) << depth;
    }
}

// A rejected feature never ends the engine or stops its answers: the commands
// that do come are answered as ever, and without usermove the moves come bare.
TEST(Protocol, RejectedFeaturesChangeNothing)
{
    engine_process engine(engine_path());
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.read_until(is_features_done));
    for (const char* feature : {"ping", "playother", "usermove", "time", "draw", "sigint",
                                "analyze", "myname", "variants", "colors", "setboard", "done"})
        engine.send(std::string("rejected ") + feature);
    engine.send("ping 5");
    expect_lines(engine, {"pong 5", ""});
    engine.send("new");
    engine.send("force");
    engine.send("e2e4");
    engine.send("usermove e7e5");
    engine.send("e2e4");
    engine.send("ping 6");
    expect_lines(engine, {"Illegal move: e2e4", "pong 6", ""});
    EXPECT_TRUE(engine.running());
}

TEST(Protocol, QuitEndsWithStatusZero)
{
    engine_process engine(engine_path());
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.read_to_end(), "");
}

TEST(Protocol, QuitMatchesByItsFirstFourCharacters)
{
    engine_process engine(engine_path());
    engine.send("quitting now");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(Protocol, EndOfInputEndsLikeQuitAndTakesNoLineTwice)
{
    engine_process engine(engine_path());
    engine.send_raw("ping 9"); // the last line has no line end
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.read_to_end(), "pong 9\n");
}

// Read as text, standard input on Windows would end at this byte.
TEST(Protocol, ControlZDoesNotEndTheInput)
{
    engine_process engine(engine_path());
    engine.send("\x1a");
    engine.send("ping \x1a");
    engine.send("ping 4");
    expect_lines(engine, {"Error (unknown command): \x1a", "", "pong \x1a", "", "pong 4", ""});
}

TEST(Protocol, GarbageNeverCrashesAndEveryLineComesOutWhole)
{
    std::mt19937 random(2026);
    engine_process engine(engine_path());
    std::string sent;
    for (int i = 0; i < 300; ++i) {
        std::string line;
        int length = static_cast<int>(random() % 120);
        for (int j = 0; j < length; ++j) {
            char c = static_cast<char>(random() % 256);
            if (c != '\n')
                line += c;
        }
        // Keep lines from being commands with effects on the process.
        if (line.rfind("quit", 0) == 0 || line.rfind("rejected", 0) == 0)
            line = "x" + line;
        engine.send(line);
    }
    engine.send("ping 77");
    std::vector<std::string> skipped;
    auto pong =
        engine.read_until([](const std::string& l) { return l == "pong 77"; }, 20000, &skipped);
    ASSERT_TRUE(pong.has_value());
    for (const auto& line : skipped)
        EXPECT_TRUE(line.empty() || line.rfind("Error (unknown command): ", 0) == 0 ||
                    line.rfind("pong", 0) == 0 || line.rfind("feature", 0) == 0)
            << line;
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}
