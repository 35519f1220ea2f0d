# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2154 # $tool and $repo are those of the tool that sources it
# What tools/gauntlet.sh, tools/ladder.sh and tools/release_check.sh share, sourced by each: the
# option loop, the default number of games at once, the cutechess-cli they play with, whether the
# engines play from their own book, and the tree of sources that builds the engines, which keys
# each run's counts in the release check. Each tool names itself in $tool and has a usage
# function; $repo is the checkout the tools are in.

# The files the engines and their book are built from, relative to the checkout. The counts of a
# run belong to the git tree of these: a commit that changes none of them (the README, a test, a
# tool of its own) keeps it, so the runs before and after it add up.
build_inputs=(src CMakeLists.txt CMakePresets.json cmake tools/openings.pgn tools/book_main.cpp tools/book_make.cpp
    tools/book_make.h)

# read_options VALUED FLAGS ARGS...: sets the variable of each option in ARGS. VALUED lists the
# options that take a value, each as --name=variable; FLAGS those that take none, each as
# --name=variable:value. -h and --help print the usage and exit 0; an unknown argument, or an
# option without its value, exits 2.
read_options() {
    local valued=" ${1//$'\n'/ } " flags=" ${2//$'\n'/ } " spec
    shift 2
    while (($#)); do
        if [[ $1 == -h || $1 == --help ]]; then
            usage
            exit 0
        elif [[ $1 == --* && $valued == *" $1="* ]]; then
            spec=${valued#*" $1="}
            if (($# < 2)); then
                echo "$tool: $1 needs a value" >&2
                exit 2
            fi
            printf -v "${spec%%[[:space:]]*}" '%s' "$2"
            shift 2
        elif [[ $1 == --* && $flags == *" $1="* ]]; then
            spec=${flags#*" $1="}
            spec=${spec%%[[:space:]]*}
            printf -v "${spec%%:*}" '%s' "${spec#*:}"
            shift
        else
            echo "$tool: unknown argument $1" >&2
            usage >&2
            exit 2
        fi
    done
}

# check_positive VALUE...: exits 2 unless each VALUE that is not empty is a positive whole number.
check_positive() {
    local value
    for value in "$@"; do
        if [ -n "$value" ] && ! [[ $value =~ ^[0-9]{1,9}$ && $value -gt 0 ]]; then
            echo "$tool: $value is not a positive whole number" >&2
            exit 2
        fi
    done
}

# The default number of games at once of a long run: the cores less one, and one on one core.
cores_less_one() {
    local cores
    cores=$(nproc)
    echo $((cores > 1 ? cores - 1 : 1))
}

# find_cutechess: the cutechess-cli to play with is the one of --cutechess ($cutechess), else the
# one on the PATH, else one that ../shared/peers/build-cutechess.sh builds later (build_cutechess);
# exits 77 (skipped) where there is none of these.
cutechess_builder="$(cd "$repo/.." && pwd)/shared/peers/build-cutechess.sh"
find_cutechess() {
    [ -n "$cutechess" ] || cutechess=$(command -v cutechess-cli)
    if [ -z "$cutechess" ] && [ ! -f "$cutechess_builder" ]; then
        echo "skipped: no cutechess-cli on the PATH and no $cutechess_builder to build one"
        exit 77
    fi
}

# build_cutechess DIR: builds cutechess-cli when find_cutechess found none, its log in DIR; exits 2
# when that fails, or when the one found is not a program.
build_cutechess() {
    if [ -z "$cutechess" ]; then
        cutechess=$(bash "$cutechess_builder" 2>"$1/cutechess-build.log" | tail -n 1)
        if [ ! -x "$cutechess" ]; then
            echo "$tool: $cutechess_builder did not build cutechess-cli; the end of its log:" >&2
            tail -n 20 "$1/cutechess-build.log" >&2
            exit 2
        fi
    fi
    if [ ! -x "$cutechess" ]; then
        echo "$tool: $cutechess is not a program" >&2
        exit 2
    fi
}

# own_book ENGINE: whether the engine plays from its own book when left at its defaults: "book on"
# when it answers a go on the clock in the starting position with a book move (info string
# book), "book off" when it has the option OwnBook but plays no book move there (the option off
# by default, or no book file found), "no book" without the option.
own_book() {
    local replies
    replies=$({
        printf 'uci\nposition startpos\ngo wtime 1000 btime 1000\n'
        sleep 1
        printf 'quit\n'
    } | timeout 10 "$1" 2>/dev/null)
    if ! grep -q '^option name OwnBook ' <<<"$replies"; then
        echo "no book"
    elif grep -q '^info string book ' <<<"$replies"; then
        echo "book on"
    else
        echo "book off"
    fi
}

# book_with BOOK CUTECHESS-OPTIONS...: the engine's book (as own_book says) in a match that gives
# it these options: off where they set OwnBook false.
book_with() {
    local book=$1
    shift
    if [ "$book" != "no book" ] && [[ " $* " == *" option.OwnBook=false "* ]]; then
        book="book off"
    fi
    echo "$book"
}

# build_tree [COMMIT]: the git tree of the build inputs in COMMIT (default HEAD), written into
# the repository as a tree object of its own (git ls-tree shows it); with no COMMIT, and files
# of the build inputs changed in the checkout since HEAD, the tree ends in "-modified", which no
# commit's tree matches. Exits 2 outside a git checkout.
build_tree() {
    local commit=${1:-HEAD} index tree
    index=$(mktemp -u)
    if ! tree=$(git -C "$repo" ls-tree -r "$commit" -- "${build_inputs[@]}" |
        GIT_INDEX_FILE=$index git -C "$repo" update-index --index-info &&
        GIT_INDEX_FILE=$index git -C "$repo" write-tree); then
        rm -f "$index"
        echo "$tool: no git tree of $commit in $repo" >&2
        exit 2
    fi
    rm -f "$index"
    if (($# == 0)) &&
        [ -n "$(git -C "$repo" status --porcelain --untracked-files=no -- "${build_inputs[@]}")" ]; then
        tree+=-modified
    fi
    echo "$tree"
}
