#include "editor/linemoves.h"

void LineMoves::inserted(int line, bool atLineStart, int added)
{
    if (added <= 0 || line < 0)
        return;
    const int from = atLineStart ? line : line + 1;
    // Enter typed again and again, or pastes one after another into what
    // was just added, are one move: the second begins within the lines the
    // first added, so every line the first moved moves again.
    if (int(m_moves.size()) > m_sealed) {
        Move& last = m_moves.back();
        if (!last.cleared && last.by > 0 && from >= last.from && from <= last.from + last.by) {
            last.by += added;
            return;
        }
    }
    m_moves.push_back({from, added, false});
}

void LineMoves::removed(int line, int removed)
{
    if (removed <= 0 || line < 0)
        return;
    // Backspace or Delete held over line ends: a deletion that begins
    // within what the last one joined takes it in.
    if (int(m_moves.size()) > m_sealed) {
        Move& last = m_moves.back();
        if (!last.cleared && last.by < 0 && line <= last.from && last.from <= line + removed) {
            last.by -= removed;
            last.from = line;
            return;
        }
    }
    m_moves.push_back({line, -removed, false});
}

void LineMoves::cleared()
{
    m_moves.push_back({0, 0, true});
}

int LineMoves::moment()
{
    m_sealed = int(m_moves.size());
    return m_sealed;
}

void LineMoves::clear()
{
    m_moves.clear();
    m_sealed = 0;
}

int LineMoves::follow(int line, int from) const
{
    for (size_t i = size_t(qMax(0, from)); i < m_moves.size() && line >= 0; ++i) {
        const Move& move = m_moves[i];
        if (move.cleared)
            return -1;
        if (move.by > 0) {
            if (line >= move.from)
                line += move.by;
        } else if (line > move.from - move.by) {
            line += move.by;
        } else if (line > move.from) {
            line = move.from;
        }
    }
    return line;
}
