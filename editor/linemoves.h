#pragma once
// Where the edits made to a text since some moment took its lines: what the
// editor does to the markers of a line, played again later for lines that
// had none then (a document's stored marks read only after the user edited
// it).  Only edits that add or remove lines are kept, one small entry each,
// so a keystroke costs no more than the editor's own line lookup.
//
// The editor's rules, which these follow: text inserted at the very start
// of a line pushes that line's marks down with it, inserted anywhere else
// it leaves them; the marks of lines a deletion takes away join the line
// the deletion began on; a deletion of the whole text takes every mark.

#include <QList>

#include <vector>

class LineMoves
{
public:
    // After text was inserted that began on `line`, at its very start when
    // atLineStart, and added `added` lines.
    void inserted(int line, bool atLineStart, int added);
    // After a deletion that began on `line` and took `removed` line ends.
    void removed(int line, int removed);
    // After the whole text was deleted.
    void cleared();

    // The moment to follow from later (the text as it is now): the edits
    // after it are kept apart from those before.
    int moment();
    // Whether an edit came after the moment.
    bool movedSince(int moment) const { return int(m_moves.size()) > moment; }
    void clear();

    // Where the edits from `from` on took `line`; -1 when it went with the
    // whole text.
    int follow(int line, int from) const;

private:
    // Lines from `from` on move by `by` (an insert: by > 0); or, for a
    // deletion (by < 0), the lines after `from` up to `from - by` join
    // `from`, and those after move up.  cleared: every line goes.
    struct Move {
        int from = 0;
        int by = 0;
        bool cleared = false;
    };
    std::vector<Move> m_moves;
    int m_sealed = 0;  // moves before it are no longer joined by later ones
};
