# SPDX-License-Identifier: GPL-3.0-or-later
# The games and fault counts of each engine of ours in a judgement of tools/gauntlet.sh, from
# its line "tarnwick-d5  games   10, score 3-2-5, time forfeits 0, illegal moves 0, illegal PVs
# 0, false claims 0, crashes/stalls 0, 2 runs": one tab-separated line of engine, games, time
# forfeits, illegal moves, illegal PVs, false claims and crashes/stalls.
$1 ~ /^tarnwick-/ && $2 == "games" {
    gsub(/,/, "")
    printf "%s\t%d\t%d\t%d\t%d\t%d\t%d\n", $1, $3, $8, $11, $14, $17, $19
}
