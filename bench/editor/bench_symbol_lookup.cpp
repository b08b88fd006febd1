// Symbol lookups in a sorted tag file of 100,000 tags with the tag reader
// (open, find, every further tag of the name, close) against a direct
// bisection over the same file, in the same run.  Both must find the same
// tags.  Then lookups next to a 10 MB line (a minified source line copied
// into its tag) against one reading of that file into memory.

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/editor/benchutil.h"
#include "editor/readtags.h"

namespace {

// Zero-padding to six digits makes byte order match numeric order, for example 42 gives
// "symbol000042", so tags written in increasing n are also sorted.
QByteArray tagName(int n)
{
    return "symbol" + QByteArray::number(n).rightJustified(6, '0');
}

// 100,000 tags over 80,000 names, some defined in several files.
QByteArray makeTagFile()
{
    // The header lines begin with '!', which sorts before "symbol", so they do not break the
    // file's order.
    QByteArray text =
        "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
        "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
        "!_TAG_PROGRAM_NAME\tExuberant Ctags\t//\n";
    int tags = 0;
    // Every fourth name gets two tags, one in module0 and one in module1: 5 tags per 4 names, so
    // 100,000 tags use names 0 to 79,999, and copies of a name are adjacent.
    for (int n = 0; tags < 100000; ++n) {
        const int copies = n % 4 == 0 ? 2 : 1;
        for (int c = 0; c < copies && tags < 100000; ++c, ++tags) {
            text += tagName(n) + "\t/home/user/Tavrin/work/project/qmr/src/module" + QByteArray::number(c)
                    + "/file" + QByteArray::number(n % 300) + ".lua\t" + QByteArray::number(1 + n % 900)
                    + ";\"\tf\n";
        }
    }
    return text;
}

// The reference: a plain lower-bound bisection over the file's bytes.
class DirectBisection
{
public:
    // The size comes from seeking to the end; if the open fails, the size stays 0 and find returns
    // nothing.
    explicit DirectBisection(const char* path) : m_fd(open(path, O_RDONLY)) { m_size = m_fd >= 0 ? lseek(m_fd, 0, SEEK_END) : 0; }
    ~DirectBisection()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    // The lines of name, in file order.
    std::vector<std::string> find(const std::string& name)
    {
        // lo always points before a line that sorts below name (or is 0), and hi at one that sorts
        // at or above name (or at the end). When they are one byte apart, the scan from
        // lineAfter(lo) starts at most a line before the first match.
        off_t lo = 0, hi = m_size;
        while (hi - lo > 1) {
            const off_t mid = lo + (hi - lo) / 2;
            const off_t start = lineAfter(mid);
            if (start >= m_size || compare(start, name) >= 0)
                hi = mid;
            else
                lo = mid;
        }
        std::vector<std::string> lines;
        // The scan collects lines whose name equals name and stops at the first line whose name
        // sorts after it. For "!", the first header already sorts after it; for "zzz", the scan
        // runs to the end of the file.
        for (off_t pos = lineAfter(lo); pos < m_size;) {
            std::string line = lineAt(pos);
            // The name is the text before the first tab; a line with no tab is compared whole.
            const int order = line.compare(0, line.find('\t'), name);
            if (order > 0)
                break;
            // The +1 steps over the newline; a last line with no newline pushes pos past m_size,
            // which ends the loop.
            pos += static_cast<off_t>(line.size()) + 1;
            if (order == 0)
                lines.push_back(line);
        }
        return lines;
    }

private:
    // Returns the start of the first line beginning at or after pos. It reads from pos-1, so a pos
    // that is already a line start comes back unchanged: in "ab\ncd\n", both 1 and 3 give 3. It
    // returns m_size when there is no later newline or a read fails.
    off_t lineAfter(off_t pos)
    {
        if (pos == 0)
            return 0;
        char buffer[512];
        for (off_t at = pos - 1; at < m_size;) {
            const ssize_t n = pread(m_fd, buffer, sizeof buffer, at);
            if (n <= 0)
                return m_size;
            const void* nl = std::memchr(buffer, '\n', static_cast<size_t>(n));
            if (nl)
                return at + (static_cast<const char*>(nl) - buffer) + 1;
            at += n;
        }
        return m_size;
    }
    // Assembles the line in 512-byte reads up to the newline, which is left out; a 10 MB line
    // takes about 20,480 reads. At end of file or on a failed read, it returns what it has so far.
    std::string lineAt(off_t pos)
    {
        std::string line;
        char buffer[512];
        for (;;) {
            const ssize_t n = pread(m_fd, buffer, sizeof buffer, pos + static_cast<off_t>(line.size()));
            if (n <= 0)
                return line;
            const void* nl = std::memchr(buffer, '\n', static_cast<size_t>(n));
            if (nl) {
                line.append(buffer, static_cast<const char*>(nl) - buffer);
                return line;
            }
            line.append(buffer, static_cast<size_t>(n));
        }
    }
    // Reads the whole line even though only its name is compared.
    int compare(off_t start, const std::string& name)
    {
        const std::string line = lineAt(start);
        return line.compare(0, line.find('\t'), name);
    }

    int m_fd;
    off_t m_size = 0;
};

// The tag file is opened and closed on every call, so that cost is inside the timings. Entries
// come from tagsFind and then tagsFindNext until a result other than TagSuccess, formatted as
// file:line to match directLookUp; a failed open gives an empty list.
std::vector<std::string> lookUp(const char* path, const std::string& name)
{
    std::vector<std::string> files;
    TagFileInfo info;
    TagFile* file = tagsOpen(path, &info);
    if (!file)
        return files;
    TagEntry entry;
    for (TagResult r = tagsFind(file, &entry, name.c_str(), 0); r == TagSuccess; r = tagsFindNext(file, &entry))
        files.push_back(std::string(entry.file) + ':' + std::to_string(entry.lineNumber));
    tagsClose(file);
    return files;
}

// The file is the field between the first and second tab. The line number is strtoul of the third
// field, which stops at ';', so "17;\"" gives 17.
std::vector<std::string> directLookUp(const char* path, const std::string& name)
{
    std::vector<std::string> files;
    DirectBisection bisection(path);
    for (const std::string& line : bisection.find(name)) {
        const size_t file = line.find('\t') + 1;
        const size_t address = line.find('\t', file) + 1;
        files.push_back(line.substr(file, address - 1 - file) + ':'
                        + std::to_string(std::strtoul(line.c_str() + address, nullptr, 10)));
    }
    return files;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Encoded to local 8-bit bytes for the C-level tag reader and for open.
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("project")));
    {
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(makeTagFile());
    }
    // Names present (first, last, repeated) and absent, in random order.
    QRandomGenerator random(5);
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) {
        const int n = static_cast<int>(random.bounded(82000));
        names.push_back(i % 10 == 0 ? "symbol" + std::to_string(n) + "x" : tagName(n).toStdString());
    }
    // Edge cases: the first tag, a name after every line, and "!", which sorts before every
    // header.
    names.push_back(tagName(0).toStdString());
    names.push_back("zzz");
    names.push_back("!");

    size_t found = 0;
    for (const std::string& name : names) {
        const std::vector<std::string> ours = lookUp(path.constData(), name);
        // Both the entries and their order must match for every name before anything is timed.
        if (ours != directLookUp(path.constData(), name)) {
            std::fprintf(stderr, "the lookups differ for %s\n", name.c_str());
            return 1;
        }
        found += ours.size();
    }

    std::vector<double> ourTimes, directTimes;
    // Each of the 15 rounds times all 2,003 names on one side, then on the other.
    for (int round = 0; round < 15; ++round) {
        double start = BenchUtil::now();
        for (const std::string& name : names)
            lookUp(path.constData(), name);
        ourTimes.push_back(BenchUtil::now() - start);
        start = BenchUtil::now();
        for (const std::string& name : names)
            directLookUp(path.constData(), name);
        directTimes.push_back(BenchUtil::now() - start);
    }
    const double ratio = BenchUtil::median(ourTimes) / BenchUtil::median(directTimes);
    std::printf("bench symbol_lookup_100000_tags: %.2fx vs direct bisection (target <= 2)\n", ratio);
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (%zu lookups, %zu tags found: median %.1f ms against %.1f ms)\n", names.size(), found,
                     BenchUtil::median(ourTimes) * 1000, BenchUtil::median(directTimes) * 1000);

    // One 10 MB line between ordinary tags: right before the tags looked
    // up, itself looked up, and after them.
    const QByteArray longPath = QFile::encodeName(dir.filePath(QStringLiteral("long")));
    {
        // The long file holds 1,000 padded names, then symbolmin with a 10 MB pattern in its
        // address, then symbolz names; "symbol000999" sorts before "symbolmin" because '0' sorts
        // before 'm'.
        QByteArray text = "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n";
        for (int n = 0; n < 1000; ++n)
            text += tagName(n) + "\t/p/qmr/src/a.lua\t" + QByteArray::number(n + 1) + ";\"\tf\n";
        text += "symbolmin\t/p/qmr/src/min.lua\t/^" + QByteArray(10 * 1024 * 1024, 'x') + "$/;\"\tf\tline:1\n";
        for (int n = 0; n < 1000; ++n)
            text += "symbolz" + QByteArray::number(n) + "\t/p/qmr/src/z.lua\t" + QByteArray::number(n + 1) + ";\"\tf\n";
        QFile file(QString::fromLocal8Bit(longPath));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(text);
    }
    // The last tag before the long line, the long line's own tag, the first tag after it, and
    // "symbolm", an absent prefix that sorts just before "symbolmin".
    const std::vector<std::string> nearLine = {tagName(999).toStdString(), "symbolmin", "symbolz0", "symbolm"};
    if (lookUp(longPath.constData(), "symbolmin").size() != 1 || lookUp(longPath.constData(), "symbolz0").size() != 1) {
        std::fprintf(stderr, "the lookups next to the long line miss\n");
        return 1;
    }
    std::vector<double> lookupTimes, readTimes;
    for (int round = 0; round < 7; ++round) {
        double start = BenchUtil::now();
        for (const std::string& name : nearLine)
            lookUp(longPath.constData(), name);
        // The round's total is divided by the four names, giving the time of one lookup.
        lookupTimes.push_back((BenchUtil::now() - start) / double(nearLine.size()));
        // The reference reads the file whole into memory of its own.
        start = BenchUtil::now();
        // Opening the file and reading it whole are both inside the reference's timing.
        QFile file(QString::fromLocal8Bit(longPath));
        if (!file.open(QIODevice::ReadOnly) || file.readAll().isEmpty())
            return 1;
        readTimes.push_back(BenchUtil::now() - start);
    }
    std::printf("bench symbol_lookup_10mb_line: %.2fx vs one reading of the file (target <= 3)\n",
                BenchUtil::median(lookupTimes) / BenchUtil::median(readTimes));
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (median %.1f ms a lookup against %.1f ms a reading)\n",
                     BenchUtil::median(lookupTimes) * 1000, BenchUtil::median(readTimes) * 1000);
    return 0;
}
