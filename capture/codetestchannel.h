#pragma once
// What the program and the code-test process (tavrin-codetest) say to each
// other.  The program hands over one request (the code, the picture and
// the limits) in a private file; the process answers with one outcome on a
// socket.  The process runs the user's code, so its answer is read as
// untrusted input: bounded in bytes and in points, and every malformed
// answer is refused as a whole.
//
// A request:
//   tavrin-codetest-request 1\n
//   limits <time ms> <instructions> <cpu seconds> <end ms>\n
//   folder <n>\n<n bytes>
//   refused <n>\n<n bytes>
//   code <n>\n<n bytes>
//   picture <QImage::Format> <width> <height> <bytes per line>\n
//   zero bytes up to a multiple of 16 from the start, then the pixels
//   (height * bytes per line bytes), so that they can be read in place
// An outcome:
//   tavrin-codetest-outcome 1\n
//   error <n>\n<n bytes of UTF-8>end\n          (the code's own error)
// or
//   tavrin-codetest-outcome 1\n
//   stopped <instructions|time> <limit> <n>\n<n bytes: where>end\n
// or
//   tavrin-codetest-outcome 1\n
//   failed <no-request|unreadable-request|not-kept> <errno>\nend\n
// or
//   tavrin-codetest-outcome 1\n
//   points <count> <more>\n
//   <x> <y>\n            (count lines)
//   end\n

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstddef>

#include "capture/codetest.h"

namespace CodeTestChannel {

// An outcome longer than this is refused: the longest a sound process
// sends is its longest error and kMaxPoints points.
constexpr int kMaxOutcomeBytes = 4 << 20;
// Error texts are cut to this many bytes before they are sent.
constexpr int kMaxErrorBytes = 1 << 20;
// Requests the process accepts: the code and the picture.
constexpr int kMaxCodeBytes = 64 << 20;
constexpr int kMaxPictureSide = 32768;
constexpr qint64 kMaxPictureBytes = qint64(1) << 30;

struct Request
{
    QByteArray code;
    QImage picture;
    int timeMs = 0;
    long long instructions = 0;
    int cpuSeconds = 0;
    // How long the keeper tries to end what the test started before it
    // ends all the same: a process the system does not end (one waiting
    // inside the kernel, one that took other rights) keeps its pending
    // kill.
    int endMs = 2000;
    // The only folder of package.path: the program's own.
    QByteArray moduleFolder;
    // Why no module is loaded from that folder, in the program's language
    // (UTF-8; the process has no translations of its own); empty where
    // modules are loaded from it.
    QByteArray modulesRefused;
};

// What the keeper of a test (the process the program starts) says on a
// socket of its own, its descriptor 4, one word a message: "contained" once
// everything the test starts runs in a process namespace of its own, which
// the system ends whole when the test's first process in it ends; then, at
// the keeper's end, "ended" when nothing the test started can run any more
// (each process ended, or was killed where none could start another), or
// "left <n>" when n processes were still there at the keeper's bound
// ("left" alone where it could not count them).  A keeper that ends without
// its last word was ended before it could end what the test started, or
// (contained) left the namespace's end to the system past its bound.  Only
// the keeper holds its end of the socket, which no process can open again
// by a name (as a pipe can be through /proc), and the program believes a
// word only from the keeper's own process.
namespace KeeperWord {
constexpr char kContained[] = "contained";
constexpr char kEnded[] = "ended";
constexpr char kLeft[] = "left";
// "left <count>"; "left" for a count below 0 (not known).
QByteArray left(int count);
} // namespace KeeperWord
// The most the program reads of the keeper's words.
constexpr int kMaxKeeperWords = 256;

// What the keeper's words say is left running, in the program's language;
// empty when nothing is.
QString keeperNotice(const QByteArray& words);

// Writes the request to fd (from its current position); empty on success,
// otherwise why not.  The picture's bytes are written as they are, in
// its own format (one with a colour table is converted first).
QString writeRequest(int fd, const Request& request);
// The request in data (size bytes); the picture refers to data, which
// must outlive it.  Empty on success, otherwise what is wrong.
QString readRequest(const uchar* data, size_t size, Request* request);

QByteArray encodeOutcome(const CodeTest::Outcome& outcome);
// False when bytes are no complete, well-formed outcome (outcome is then
// left as it was).  A stop or a failure comes with its error in the
// program's language (CodeTest::errorText).
bool decodeOutcome(const QByteArray& bytes, CodeTest::Outcome* outcome);

} // namespace CodeTestChannel
