#pragma once
// Work carried out in another object's thread, with everything it carries
// passing standard locks, which the thread sanitizer sees.
//
// A functor posted with QMetaObject::invokeMethod is made by the posting
// thread and read by the other one after a hand-over inside Qt, and a
// blocking-queued call gives its results back through Qt's own semaphore:
// the sanitizer sees neither, and takes the reads on the far side for
// races.  Here each call gets a small inbox object of the target's thread
// that Qt only wakes (the event carries nothing of ours); the inbox finds
// its work in a table under a standard lock, and a caller that waits does
// so on a condition variable.

#include <QObject>
#include <functional>

namespace ThreadCall {

// fn runs later in target's thread, unless target has gone by then.  Work
// one thread posts to one other thread runs in the order posted.
void post(QObject* target, std::function<void()> fn);

// fn runs in target's thread while the calling thread waits: true once it
// has run (at once when the caller is in target's thread).  Before fn has
// begun the wait gives up, and fn never runs, when target has gone, its
// thread is not running, or giveUp() (asked every few milliseconds) says
// so; once begun, fn runs to its end.  The calling thread serves nothing
// while it waits: never call into a thread that may be waiting for it.
bool run(QObject* target, std::function<void()> fn, const std::function<bool()>& giveUp = {});

} // namespace ThreadCall
