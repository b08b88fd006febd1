#include "editor/replaceall.h"

#include <Qsci/qsciscintilla.h>

#include <QVector>

#include <algorithm>
#include <limits>

#include "editor/textfinder.h"

namespace {

using Sci = QsciScintillaBase;

// Bytes the UTF-8 form of text[from, to) takes.
long utf8Length(const QString& text, int from, int to)
{
    long bytes = 0;
    const ushort* u = text.utf16();
    for (int i = from; i < to; ++i) {
        const ushort c = u[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(u[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

struct Match {
    long position;  // bytes
    long line;
};

} // namespace

int replaceAllInEditor(QsciScintilla* editor, const QString& text, const QString& replacement, bool caseSensitive,
                       bool wholeWord)
{
    if (!editor || text.isEmpty() || editor->isReadOnly())
        return 0;
    const QString document = editor->text();
    const TextFinder finder(text, caseSensitive, wholeWord);
    const QVector<int> starts = finder.findAll(document);
    if (starts.isEmpty())
        return 0;

    // Byte positions and lines of the matches.
    const bool utf8 = editor->isUtf8();
    const ushort* units = document.utf16();
    QVector<Match> matches;
    matches.reserve(starts.size());
    long bytes = 0;
    long line = 0;
    int counted = 0;
    for (const int start : starts) {
        bytes += utf8 ? utf8Length(document, counted, start) : start - counted;
        line += static_cast<long>(std::count(units + counted, units + start, ushort('\n')));
        matches.append({bytes, line});
        counted = start;
    }
    const long matchBytes = utf8 ? utf8Length(text, 0, text.size()) : text.size();
    const QByteArray inserted = utf8 ? replacement.toUtf8() : replacement.toLatin1();

    // The caret keeps its place in the text around it.
    const long caret = editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    long shift = 0;
    long newCaret = -1;
    for (const Match& m : matches) {
        if (m.position >= caret)
            break;
        if (caret < m.position + matchBytes) {
            newCaret = m.position + shift;  // inside a match: to its start
            break;
        }
        shift += inserted.size() - matchBytes;
    }
    if (newCaret < 0)
        newCaret = caret + shift;

    // Matches are replaced in groups, one editor change each: the text from a
    // group's first match to its last.  The lines inside such a range are
    // removed and made anew, so a group never reaches over a line that keeps
    // something of its own: a marker (bookmark, breakpoint) or, while any
    // fold is closed, the fold state (then each line is a group of its own).
    QVector<long> markerLines;
    for (long l = editor->SendScintilla(Sci::SCI_MARKERNEXT, 0UL, -1L); l >= 0;
         l = editor->SendScintilla(Sci::SCI_MARKERNEXT, static_cast<unsigned long>(l + 1), -1L)) {
        markerLines.append(l);
    }
    const bool folded = editor->SendScintilla(Sci::SCI_CONTRACTEDFOLDNEXT, 0UL) >= 0;
    QVector<QPair<int, int>> groups;  // first and last match index
    int nextMarker = 0;
    for (int i = 0; i < matches.size();) {
        const long first = matches.at(i).line;
        while (nextMarker < markerLines.size() && markerLines.at(nextMarker) <= first)
            ++nextMarker;
        long limit = folded ? first
                            : (nextMarker < markerLines.size() ? markerLines.at(nextMarker) - 1
                                                               : std::numeric_limits<long>::max());
        int last = i;
        while (last + 1 < matches.size() && matches.at(last + 1).line <= limit)
            ++last;
        groups.append({i, last});
        i = last + 1;
    }

    // Change notifications of every change but the last are left out: the
    // last one (the first group) tells listeners that the text changed.
    const long mask = editor->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    editor->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    if (groups.size() > 1)
        editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    for (int g = groups.size() - 1; g >= 0; --g) {
        const long from = matches.at(groups.at(g).first).position;
        const long to = matches.at(groups.at(g).second).position + matchBytes;
        const char* old = reinterpret_cast<const char*>(
            editor->SendScintilla(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
        QByteArray now;
        now.reserve(static_cast<int>(to - from) + (groups.at(g).second - groups.at(g).first + 1) * inserted.size());
        long kept = from;
        for (int m = groups.at(g).first; m <= groups.at(g).second; ++m) {
            now.append(old + (kept - from), static_cast<int>(matches.at(m).position - kept));
            now.append(inserted);
            kept = matches.at(m).position + matchBytes;
        }
        if (g == 0)
            editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
        editor->SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
        editor->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(now.size()), now.constData());
    }
    editor->SendScintilla(Sci::SCI_ENDUNDOACTION);
    editor->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(newCaret));
    return starts.size();
}
