#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays the engines the strong side of won endings against a lone king and
counts the moves they take to mate it.

    tools/mate_endings.py [--builds 5,6,7,8] [--endings KQ,KR,KBN] [--positions N]
                          [--seed N] [--tc TC] [--concurrency C] [--engines DIR]
                          [--out DIR] [--cutechess PATH]

For each ending (white's pieces besides its king: KQ a queen, KR a rook, KBN a
bishop and a knight, KQN, KBB, ...) it draws N random positions, the same for
every build: White to move, no king in check, the kings apart, no white piece
beside the black king. Each build plays White from each position in
cutechess-cli against stockfish at Skill Level 0 (the defence), at the time
control TC (default 0/5+0.05), C games at once (default 3). Then one line per
build and ending:

    d8 KQ: games 20, mates 20, median 9, worst 14 moves; not mated: (none)

the moves counted being White's, up to and including the mate, and after
them the results of the games that did not end in White's mate. The PGN and
the positions go to DIR (default build/mate_endings). Exits 1 when a game was
not won by a mate, 2 on a usage or setup error.
"""
import argparse
import os
import random
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

KNIGHT_STEPS = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
KING_STEPS = [(dx, dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1) if dx or dy]
LINES = {"R": [(1, 0), (-1, 0), (0, 1), (0, -1)], "B": [(1, 1), (1, -1), (-1, 1), (-1, -1)]}
LINES["Q"] = LINES["R"] + LINES["B"]


def attacks(shape, square, occupied):
    """The squares a white piece of this shape on this square attacks."""
    x, y = square
    if shape in "KN":
        steps = KING_STEPS if shape == "K" else KNIGHT_STEPS
        return {(x + dx, y + dy) for dx, dy in steps if 0 <= x + dx < 8 and 0 <= y + dy < 8}
    if shape == "P":
        return {(x + dx, y + 1) for dx in (-1, 1) if 0 <= x + dx < 8 and y < 7}
    seen = set()
    for dx, dy in LINES[shape]:
        tx, ty = x + dx, y + dy
        while 0 <= tx < 8 and 0 <= ty < 8:
            seen.add((tx, ty))
            if (tx, ty) in occupied:
                break
            tx, ty = tx + dx, ty + dy
    return seen


def random_position(pieces, rng):
    """A FEN with White's king and pieces against Black's lone king, White to move."""
    while True:
        squares = rng.sample([(x, y) for x in range(8) for y in range(8)], len(pieces) + 2)
        white_king, black_king, others = squares[0], squares[1], squares[2:]
        if max(abs(white_king[0] - black_king[0]), abs(white_king[1] - black_king[1])) < 2:
            continue
        if any(shape == "P" and not 1 <= square[1] <= 6 for shape, square in zip(pieces, others)):
            continue
        if any(max(abs(s[0] - black_king[0]), abs(s[1] - black_king[1])) < 2 for s in others):
            continue
        occupied = set(squares)
        if any(black_king in attacks(shape, square, occupied)
               for shape, square in zip(pieces, others)):
            continue
        board = {white_king: "K", black_king: "k"}
        board.update(zip(others, pieces))
        rows = []
        for y in range(7, -1, -1):
            row, empty = "", 0
            for x in range(8):
                if (x, y) in board:
                    row += (str(empty) if empty else "") + board[(x, y)]
                    empty = 0
                else:
                    empty += 1
            rows.append(row + (str(empty) if empty else ""))
        return "/".join(rows) + " w - - 0 1"


def find_stockfish():
    for folder in os.environ.get("PATH", "").split(os.pathsep) + ["/usr/games"]:
        path = os.path.join(folder, "stockfish")
        if os.access(path, os.X_OK):
            return path
    sys.exit("mate_endings: no stockfish on the PATH or in /usr/games")


def find_cutechess(given):
    if given:
        return given
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        path = os.path.join(folder, "cutechess-cli")
        if os.access(path, os.X_OK):
            return path
    script = os.path.join(REPO, "..", "shared", "peers", "build-cutechess.sh")
    if os.path.exists(script):
        return subprocess.run([script], check=True, capture_output=True,
                              text=True).stdout.strip().splitlines()[-1]
    sys.exit("mate_endings: no cutechess-cli (give --cutechess)")


def games_of(pgn_path):
    """(White, result, plies, reason) of every game in a cutechess-cli PGN."""
    games = []
    with open(pgn_path) as f:
        text = f.read()
    for chunk in re.split(r"\n(?=\[Event )", text):
        white = re.search(r'\[White "([^"]*)"\]', chunk)
        result = re.search(r'\[Result "([^"]*)"\]', chunk)
        plies = re.search(r'\[PlyCount "(\d+)"\]', chunk)
        if not (white and result and plies):
            continue
        comments = re.findall(r"\{([^}]*)\}", chunk)
        reason = comments[-1] if comments else ""
        games.append((white.group(1), result.group(1), int(plies.group(1)), reason))
    return games


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--builds", default="5,6,7,8")
    parser.add_argument("--endings", default="KQ,KR,KBN")
    parser.add_argument("--positions", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--tc", default="0/5+0.05")
    parser.add_argument("--concurrency", type=int, default=3)
    parser.add_argument("--engines", default=os.path.join(REPO, "build", "release"))
    parser.add_argument("--out", default=os.path.join(REPO, "build", "mate_endings"))
    parser.add_argument("--cutechess", default="")
    args = parser.parse_args()
    endings = args.endings.split(",")
    for ending in endings:
        if not re.fullmatch(r"K[QRBNP]+", ending):
            parser.error(f"{ending} is not K and White's pieces (Q, R, B, N, P)")
    if args.positions < 1 or args.concurrency < 1:
        parser.error("--positions and --concurrency must be positive")
    cutechess = find_cutechess(args.cutechess)
    stockfish = find_stockfish()
    os.makedirs(args.out, exist_ok=True)

    failed = False
    for ending in endings:
        rng = random.Random(f"{args.seed} {ending}")
        epd = os.path.join(args.out, f"{ending}.epd")
        with open(epd, "w") as f:
            for _ in range(args.positions):
                f.write(random_position(ending[1:], rng) + "\n")
        for build in args.builds.split(","):
            name = f"tarnwick-d{build}"
            pgn = os.path.join(args.out, f"{ending}-d{build}.pgn")
            if os.path.exists(pgn):
                os.remove(pgn)
            subprocess.run(
                [cutechess, "-engine", f"cmd={os.path.join(args.engines, name)}", f"name={name}",
                 "proto=xboard", "-engine", f"cmd={stockfish}", "name=stockfish", "proto=uci",
                 "option.Skill Level=0", "-each", f"tc={args.tc}", "-openings",
                 f"file={epd}", "format=epd", "order=sequential", "-rounds",
                 str(args.positions), "-games", "1", "-noswap", "-concurrency",
                 str(args.concurrency), "-pgnout", pgn],
                check=True, stdout=subprocess.DEVNULL)
            games = games_of(pgn)
            mates, others = [], []
            for white, result, plies, reason in games:
                if white == name and result == "1-0" and "mates" in reason:
                    mates.append((plies + 1) // 2)
                else:
                    others.append(f"{result} {reason}")
            failed = failed or bool(others) or len(games) != args.positions
            summary = (f"median {statistics.median(mates):g}, worst {max(mates)} moves"
                       if mates else "no mates")
            print(f"d{build} {ending}: games {len(games)}, mates {len(mates)}, {summary}; "
                  f"not mated: {', '.join(others) or '(none)'}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
