// A stand-in for tavrin-codetest that misbehaves as its request's code
// says, so that the tests can show what the program makes of each way a
// code-test process can go wrong:
//   crash | abort | exit <n> | garbage | half | trailing | flood | silence |
//   closed and silent | outcome then silence | outcome then deaf | points |
//   words <word>   (reports, its keeper's last word being <word>)
// Started as the program starts the real one: the request on standard
// input, the outcome to descriptor 3, the keeper's words to descriptor 4;
// ended as the program ends the real one (SIGTERM).  It starts no process,
// so it says at once that nothing of its outlives it ("contained").

#include <QByteArray>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "capture/codetestchannel.h"

namespace {

constexpr int kChannel = 3;
constexpr int kWords = 4;

// The outcome channel is gone: nothing is left to do.
void send(const QByteArray& bytes)
{
    if (!writeAll(kChannel, bytes.constData(), size_t(bytes.size())))
        ::_exit(1);
}

QByteArray pointOutcome()
{
    CodeTest::Outcome outcome;
    outcome.points = {QPoint(7, 8)};
    return CodeTestChannel::encodeOutcome(outcome);
}

[[noreturn]] void waitForEver()
{
    for (;;)
        ::pause();
}

} // namespace

int main()
{
    // A stand-in that waits for ever ends with the test that started it,
    // however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct stat input;
    if (::fstat(STDIN_FILENO, &input) != 0 || input.st_size <= 0)
        return 2;
    void* mapped = ::mmap(nullptr, size_t(input.st_size), PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
    if (mapped == MAP_FAILED)
        return 2;
    CodeTestChannel::Request request;
    if (!CodeTestChannel::readRequest(static_cast<const uchar*>(mapped), size_t(input.st_size), &request).isEmpty())
        return 2;
    const QByteArray what = request.code;
    // A keeper that does not end when asked to, and says nothing of what
    // it keeps: the program kills it in the end and cannot tell what is
    // left.
    if (what == "outcome then deaf") {
        std::signal(SIGTERM, SIG_IGN);
        send(pointOutcome());
        ::close(kChannel);
        waitForEver();
    }
    // A keeper that ended what it could and says what it could not.
    if (what.startsWith("words ")) {
        const QByteArray word = what.mid(6) + '\n';
        if (!writeAll(kWords, word.constData(), size_t(word.size())))
            return 2;
        send(pointOutcome());
        return 0;
    }
    const QByteArray contained = QByteArray(CodeTestChannel::KeeperWord::kContained) + '\n';
    if (!writeAll(kWords, contained.constData(), size_t(contained.size())))
        return 2;
    ::close(kWords);

    if (what == "crash") {
        // As the system ends a crashed process, whatever a sanitizer
        // runtime would have made of it.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    } else if (what == "abort") {
        std::abort();
    } else if (what.startsWith("exit ")) {
        ::_exit(what.mid(5).toInt());
    } else if (what == "garbage") {
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i)
            bytes += char((i * 131 + 17) % 256);
        send(bytes);
    } else if (what == "half") {
        const QByteArray outcome = pointOutcome();
        send(outcome.left(outcome.size() / 2));
    } else if (what == "trailing") {
        send(pointOutcome() + "points 1 0\n");
    } else if (what == "flood") {
        const QByteArray block(64 * 1024, 'x');
        for (;;)
            send(block);
    } else if (what == "silence") {
        waitForEver();
    } else if (what == "closed and silent") {
        ::close(kChannel);
        waitForEver();
    } else if (what == "outcome then silence") {
        send(pointOutcome());
        ::close(kChannel);
        waitForEver();
    } else if (what == "points") {
        send(pointOutcome());
    } else {
        return 2;
    }
    return 0;
}
