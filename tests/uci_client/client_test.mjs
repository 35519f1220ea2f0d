// SPDX-License-Identifier: GPL-3.0-or-later
// Tarnwick's UCI front end as a real client library sees it: node-uci drives
// the engine, chess.js judges every move and every principal variation the
// engine gives. Self-play games on a clock (each side its own process, as an
// interface runs them), analysis to a depth, "go infinite" then "stop", and
// pondering with ponderhit.
//
//   node client_test.mjs ENGINE
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Chess } from 'chess.js';
import uci from 'node-uci';

const { Engine } = uci;
const enginePath = process.argv[2];
if (!enginePath) {
    console.error('usage: node client_test.mjs ENGINE');
    process.exit(2);
}

async function started() {
    const engine = new Engine(enginePath);
    await engine.init();
    await engine.isready();
    return engine;
}

// Runs the body with an engine, which quits however the body ends.
async function withEngine(body) {
    const engine = await started();
    try {
        return await body(engine);
    } finally {
        await engine.quit();
    }
}

// Plays a move in coordinate notation on the game; false when it is not legal.
function play(game, text) {
    if (!/^[a-h][1-8][a-h][1-8][nbrq]?$/.test(text))
        return false;
    try {
        game.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
        return true;
    } catch {
        return false;
    }
}

// Every info line's variation is legal from the position searched.
function checkVariations(fen, infos) {
    for (const info of infos) {
        if (info.pv === undefined)
            continue;
        const line = new Chess(fen);
        for (const text of info.pv.trim().split(/\s+/))
            assert.ok(play(line, text), `variation ${info.pv} from ${fen}: ${text} is not legal`);
    }
}

// The best move legal, and the ponder move legal after it; returns the move.
function checkBest(fen, result) {
    const game = new Chess(fen);
    assert.ok(play(game, result.bestmove), `bestmove ${result.bestmove} in ${fen}`);
    if (result.ponder !== undefined)
        assert.ok(play(game, result.ponder), `ponder ${result.ponder} after ${result.bestmove}`);
    return result.bestmove;
}

// node-uci waits for a reply by testing only the last line of each chunk read
// from the pipe, so a reply that comes in one chunk with a line after it is
// missed and the wait never ends. While a search runs, its lines and the reply
// to a command sent meanwhile can share a chunk (at ponderhit, "bestmove" and
// "readyok" can come back to back), so commands sent during a search are
// written directly, and "readyok" is looked for in every line.
function readyWhileSearching(engine) {
    return new Promise(resolve => {
        let partial = '';
        const listener = chunk => {
            const lines = (partial + chunk).split(/\r?\n/);
            partial = lines.pop();
            if (lines.some(line => line.trim() === 'readyok')) {
                engine.proc.stdout.removeListener('data', listener);
                resolve();
            }
        };
        engine.proc.stdout.on('data', listener);
        engine.write('isready');
    });
}

const plyLimit = 300;

// One game of the engine against itself, each side in its own process, on a
// clock of base milliseconds and an increment (and moves to go, when given).
// The time each "go" takes, as the client measures it, comes off that side's
// clock: a clock that runs out is a loss on time. With moves to go, the base
// comes again after each control's last move.
async function selfPlay({ base, increment, movesToGo }) {
    const sides = [await started(), await started()];
    try {
        return await playGame(sides, { base, increment, movesToGo });
    } finally {
        for (const side of sides)
            await side.quit();
    }
}

async function playGame(sides, { base, increment, movesToGo }) {
    for (const side of sides)
        await side.ucinewgame();
    const game = new Chess();
    const moves = [];
    const clock = [base, base];
    const checked = { moves: 0, variations: 0 };
    while (!game.isGameOver() && moves.length < plyLimit) {
        const mover = game.turn() === 'w' ? 0 : 1;
        const engine = sides[mover];
        await engine.position('startpos', moves);
        const fen = game.fen();
        // Whole milliseconds, as an interface sends them.
        const limits = {
            wtime: Math.floor(clock[0]),
            btime: Math.floor(clock[1]),
            winc: increment,
            binc: increment,
        };
        if (movesToGo)
            limits.movestogo = movesToGo - (Math.floor(moves.length / 2) % movesToGo);
        const start = performance.now();
        const result = await engine.go(limits);
        const took = performance.now() - start;
        clock[mover] -= took;
        assert.ok(clock[mover] > 0, `${game.turn()} lost on time at ply ${moves.length + 1}`);
        clock[mover] += increment;
        // The last move of a control brings the next one's time.
        if (movesToGo && Math.floor(moves.length / 2) % movesToGo === movesToGo - 1)
            clock[mover] += base;
        checkVariations(fen, result.info);
        checked.variations += result.info.length;
        moves.push(checkBest(fen, result));
        assert.ok(play(game, result.bestmove));
        ++checked.moves;
    }
    return { game, checked };
}

test('the handshake names the engine, its author and its options', () => withEngine(async engine => {
    assert.match(engine.id.name, /^Tarnwick 0\.0 d[5-8]$/);
    assert.equal(engine.id.author, 'the Tarnwick developers');
    assert.deepEqual([...engine.options.keys()],
                     ['Hash', 'Clear Hash', 'Ponder', 'MultiPV', 'UCI_AnalyseMode',
                      'UCI_LimitStrength', 'UCI_Elo', 'OwnBook', 'BookFile']);
    const hash = engine.options.get('Hash');
    assert.equal(hash.type, 'spin');
    assert.equal(hash.default, 64);
    assert.equal(hash.min, 1);
    assert.ok(hash.max >= 1024, `Hash max ${hash.max}`);
    assert.deepEqual(engine.options.get('MultiPV'), { type: 'spin', default: 1, min: 1, max: 64 });
    assert.deepEqual(engine.options.get('Ponder'), { type: 'check', default: false });
    assert.deepEqual(engine.options.get('Clear Hash'), { type: 'button' });
    assert.deepEqual(engine.options.get('UCI_LimitStrength'), { type: 'check', default: false });
    const elo = engine.options.get('UCI_Elo');
    assert.equal(elo.type, 'spin');
    assert.ok(elo.min < elo.max, `UCI_Elo from ${elo.min} to ${elo.max}`);
    assert.equal(elo.default, elo.max);
    assert.deepEqual(engine.options.get('OwnBook'), { type: 'check', default: true });
    const book = engine.options.get('BookFile');
    assert.equal(book.type, 'string');
    assert.match(book.default, /openings\.bin$/);
}));

test('options set through the library: MultiPV lines, Hash, Clear Hash and searchmoves', () => withEngine(async engine => {
    const fen = 'r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3';
    await engine.setoption('Hash', 8);
    await engine.setoption('MultiPV', 3);
    await engine.position(fen);
    const result = await engine.go({ depth: 4 });
    checkVariations(fen, result.info);
    checkBest(fen, result);
    const lines = result.info.filter(i => i.pv !== undefined);
    assert.equal(lines.length, 12);
    for (let depth = 1; depth <= 4; ++depth) {
        const atDepth = lines.filter(i => i.depth === depth);
        assert.deepEqual(atDepth.map(i => i.multipv), [1, 2, 3], `depth ${depth}`);
        assert.equal(new Set(atDepth.map(i => i.pv.split(' ')[0])).size, 3, `depth ${depth}`);
        assert.ok(atDepth.every(i => i.hashfull >= 0 && i.hashfull <= 1000 && i.seldepth === depth));
    }
    assert.equal(lines.at(-3).pv.split(' ')[0], result.bestmove);

    await engine.setoption('MultiPV', 1);
    await engine.setoption('Clear Hash');
    const only = await engine.go({ depth: 3, searchmoves: ['a7a6', 'g8f6'] });
    checkBest(fen, only);
    assert.ok(['a7a6', 'g8f6'].includes(only.bestmove), only.bestmove);
    assert.ok(only.info.filter(i => i.pv !== undefined).every(i => i.multipv === undefined));
}));

for (const control of [
    { base: 4000, increment: 50 },
    { base: 2000, increment: 0, movesToGo: 20 },
]) {
    test(`self-play on a clock of ${JSON.stringify(control)}: every move and variation legal, no loss on time`, async () => {
        const { game, checked } = await selfPlay(control);
        console.log(`# ${checked.moves} moves, ${checked.variations} variations checked; ` +
                    `${game.isCheckmate() ? 'checkmate' : game.isDraw() ? 'draw' : 'ply limit'}`);
        assert.ok(checked.moves > 0);
    });
}

test('analysis to a depth writes every depth, legal lines, and the last line\'s move', () => withEngine(async engine => {
    const positions = [
        'r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3',
        'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3', // en passant
        'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
        '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
        '4k3/8/8/8/8/8/4P3/4K3 w - - 90 120', // ten plies from the fifty-move rule
    ];
    for (const fen of positions) {
        await engine.position(fen);
        const result = await engine.go({ depth: 5 });
        const depths = result.info.filter(i => i.depth !== undefined).map(i => i.depth);
        assert.deepEqual(depths, [1, 2, 3, 4, 5], fen);
        checkVariations(fen, result.info);
        checkBest(fen, result);
        assert.equal(result.info.at(-1).pv.split(' ')[0], result.bestmove, fen);
    }
    // A mate in two, as a client reads the score.
    await engine.position('7k/8/8/8/8/8/R7/1R4K1 w - - 0 1');
    const mate = await engine.go({ depth: 5 });
    assert.deepEqual(mate.info.at(-1).score, { unit: 'mate', value: 2 });
}));

test('go infinite writes no move until stop, and isready is answered meanwhile', () => withEngine(async engine => {
    const fen = 'rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5';
    await engine.position(fen);
    const seen = [];
    const emitter = engine.goInfinite();
    emitter.on('data', data => seen.push(data));
    await new Promise(resolve => setTimeout(resolve, 300));
    await readyWhileSearching(engine);
    await new Promise(resolve => setTimeout(resolve, 700));
    assert.ok(seen.length > 0, 'info lines while searching');
    assert.ok(!seen.some(d => d.bestmove !== undefined), 'no bestmove before stop');
    const result = await engine.stop();
    checkVariations(fen, seen);
    checkBest(fen, result);
}));

test('go ponder then ponderhit plays on the clock', () => withEngine(async engine => {
    const moves = ['e2e4', 'e7e5', 'g1f3'];
    await engine.position('startpos', moves);
    const fen = (() => {
        const game = new Chess();
        for (const m of moves)
            play(game, m);
        return game.fen();
    })();
    const pending = engine.go({ ponder: true, wtime: 1000, btime: 1000 });
    await new Promise(resolve => setTimeout(resolve, 200));
    engine.write('ponderhit');
    const result = await pending;
    checkVariations(fen, result.info);
    checkBest(fen, result);
}));
