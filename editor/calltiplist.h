#pragma once
// The Lua lexer's call-tip and completion list.  The editor component
// prepares such a list on a thread of its own and must not lose the list or
// its lexer while that thread runs; this list can finish a running
// preparation, so its owner can do that before the lexer goes.

#include <Qsci/qsciapis.h>

class CallTipList : public QsciAPIs
{
    Q_OBJECT
public:
    explicit CallTipList(QsciLexer* lexer);
    ~CallTipList() override;

    // Starts preparing the entries added so far.
    void prepareList();
    bool isPreparing() const { return m_preparing; }

    // Waits, at most boundMs, for a running preparation to report, taking its
    // report as it arrives.  True when none is running any more.
    bool finishPreparation(int boundMs);

private:
    bool m_preparing = false;
};
