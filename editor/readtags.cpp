#include "editor/readtags.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/descriptor.h"
#include "base/regularfile.h"

struct TagFile {
    int fd = -1;
    off_t size = 0;
    bool opened = false;
    short format = 0;
    int sort = TagUnsorted;
    std::string author, program, url, version;
    bool hasAuthor = false, hasProgram = false, hasUrl = false, hasVersion = false;

    // Bytes of the file from windowStart on, as last read, and how many the
    // next read takes.
    std::vector<char> window;
    off_t windowStart = 0;
    size_t windowLength = 0;
    size_t nextRead = 0;
    // Where the next line is read.
    off_t pos = 0;

    // The line last read (tabs of a parsed line turned into terminators) and
    // its name.
    std::vector<char> line;
    std::vector<char> name;
    off_t lineStart = 0;
    std::vector<TagField> fields;

    // The current search.
    std::string searched;
    bool partial = false;
    bool ignoreCase = false;
    bool bisecting = false;
};

namespace {

// The reads of the file.  A read where the file was not read just before
// (a bisection's probe) takes little, as lines are mostly short; each read
// that goes on from the one before takes twice as much, up to the largest,
// so that a line of any length costs about one pass over its bytes.
const size_t kFirstRead = 1024;
const size_t kWindow = 64 * 1024;
// No name comes near this; a line this long is a copy of some minified or
// generated source line, of which the reader keeps no more than this.
const size_t kLongestLine = 16 * 1024 * 1024;

off_t fileSize(const TagFile* f)
{
    struct stat info;
    if (::fstat(f->fd, &info) != 0 || info.st_size < 0)
        return 0;
    return info.st_size;
}

// Reads up to count bytes at pos into buffer; fewer at the end of the file.
size_t readAt(TagFile* f, off_t pos, char* buffer, size_t count)
{
    const ssize_t got = readAllAt(f->fd, pos, buffer, count);
    return got < 0 ? 0 : size_t(got);
}

// The window's bytes from pos on (count of them in *available), read anew
// when pos lies outside it; null at the end of the file.
const char* bytesAt(TagFile* f, off_t pos, size_t* available)
{
    if (pos < f->windowStart || pos >= f->windowStart + off_t(f->windowLength)) {
        f->window.resize(kWindow);
        f->windowStart = pos;
        f->windowLength = readAt(f, pos, f->window.data(), f->nextRead);
        f->nextRead = std::min(2 * f->nextRead, kWindow);
    }
    const size_t skip = size_t(pos - f->windowStart);
    if (skip >= f->windowLength) {
        *available = 0;
        return nullptr;
    }
    *available = f->windowLength - skip;
    return f->window.data() + skip;
}

// The start of the line that holds the byte at pos: found by reading back
// in growing reads, so a long line costs about one pass over it.  The line
// is then read from there in growing reads as well.
off_t lineStartAt(TagFile* f, off_t pos)
{
    off_t end = pos;
    size_t size = kFirstRead;
    f->nextRead = kFirstRead;
    while (end > 0) {
        const off_t from = end > off_t(size) ? end - off_t(size) : 0;
        size = std::min(2 * size, kWindow);
        f->window.resize(kWindow);
        f->windowStart = from;
        f->windowLength = readAt(f, from, f->window.data(), size_t(end - from));
        const void* feed = memrchr(f->window.data(), '\n', f->windowLength);
        if (feed)
            return from + off_t(static_cast<const char*>(feed) - f->window.data()) + 1;
        end = from;
    }
    return 0;
}

// What readLine did with a line.
enum class LineRead {
    End,     // no line left
    Kept,    // the whole line is in the line buffer
    Passed,  // only its name was kept; the reading position is after it
};

// Reads the line at the reading position; a line without a name is
// skipped.  Its name goes into the name buffer.  Once the name is known,
// keep (none: every line) decides whether the rest of the line is kept in
// the line buffer or only passed over: a lookup keeps only the lines it
// hands out, so a long line it merely passes, long name or not, costs a
// reading and no memory.
LineRead readLine(TagFile* f, bool (*keep)(const TagFile*) = nullptr)
{
    for (;;) {
        f->lineStart = f->pos;
        f->line.clear();
        bool any = false;
        bool ended = false;
        bool decided = false;  // keep has been asked (or the line has no name)
        bool nameless = false;
        bool kept = true;
        size_t scanned = 0;
        while (!ended) {
            size_t available = 0;
            const char* bytes = bytesAt(f, f->pos, &available);
            if (!bytes)
                break;
            any = true;
            const char* feed = static_cast<const char*>(std::memchr(bytes, '\n', available));
            const size_t take = feed ? size_t(feed - bytes) : available;
            if (kept) {
                // Past the longest line kept the rest is passed over.
                const size_t room = f->line.size() < kLongestLine ? kLongestLine - f->line.size() : 0;
                f->line.insert(f->line.end(), bytes, bytes + std::min(take, room));
            }
            f->pos += off_t(take) + (feed ? 1 : 0);
            ended = feed != nullptr;
            if (decided)
                continue;
            // The name ends at a tab (or a zero byte, where the line's text
            // ends for the parser).
            for (; scanned < f->line.size(); ++scanned) {
                if (f->line[scanned] == '\t' || f->line[scanned] == '\0')
                    break;
            }
            size_t nameLength = 0;
            if (scanned < f->line.size()) {
                nameLength = scanned;
                nameless = scanned == 0;
            } else if (keep && !ended && f->line.size() > f->searched.size() + 1) {
                // A name longer than the one searched orders and matches by
                // its first bytes: the rest of it need not be held.
                nameLength = f->searched.size() + 1;
            } else {
                continue;
            }
            decided = true;
            if (nameless) {
                kept = false;
                continue;
            }
            f->name.assign(f->line.begin(), f->line.begin() + nameLength);
            f->name.push_back('\0');
            kept = !keep || keep(f);
        }
        if (!any)
            return LineRead::End;
        if (nameless)
            continue;
        if (!decided) {
            // No tab: the whole line is the name.
            size_t length = f->line.size();
            while (length > 0 && f->line[length - 1] == '\r')
                --length;
            if (length == 0)
                continue;
            f->name.assign(f->line.begin(), f->line.begin() + length);
            f->name.push_back('\0');
            kept = !keep || keep(f);
        }
        if (!kept)
            return LineRead::Passed;
        size_t length = f->line.size();
        while (length > 0 && f->line[length - 1] == '\r')
            --length;
        f->line.resize(length);
        f->line.push_back('\0');
        return LineRead::Kept;
    }
}

// Orders the searched name against the name of the line last read.
int compareName(const TagFile* f)
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(f->searched.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(f->name.data());
    const size_t limit = f->partial ? f->searched.size() : static_cast<size_t>(-1);
    for (size_t i = 0; i < limit; ++i) {
        unsigned char x = a[i], y = b[i];
        if (f->ignoreCase) {
            x = static_cast<unsigned char>(std::toupper(x));
            y = static_cast<unsigned char>(std::toupper(y));
        }
        if (x != y)
            return x < y ? -1 : 1;
        if (x == '\0')
            return 0;
    }
    return 0;
}

bool matches(const TagFile* f)
{
    return compareName(f) == 0;
}

bool keepNone(const TagFile*)
{
    return false;
}

// Cuts the line last read into the entry's texts.
void parseLine(TagFile* f, TagEntry* entry)
{
    *entry = TagEntry();
    f->fields.clear();
    char* p = f->line.data();
    entry->name = p;
    char* tab = std::strchr(p, '\t');
    if (!tab)
        return;
    *tab = '\0';
    p = tab + 1;
    entry->file = p;
    tab = std::strchr(p, '\t');
    if (!tab)
        return;
    *tab = '\0';
    p = tab + 1;

    // The address.
    char* fieldsStart = nullptr;
    entry->pattern = p;
    if (*p == '/' || *p == '?') {
        const char delimiter = *p;
        char* q = p + 1;
        while (*q && !(*q == delimiter && q[-1] != '\\'))
            ++q;
        if (*q == '\0')
            return;  // no closing character: the address runs to the end, no fields
        p = q + 1;
    } else if (std::isdigit(static_cast<unsigned char>(*p))) {
        entry->lineNumber = std::strtoul(p, &p, 10);
    } else {
        char* marker = std::strstr(p, ";\"");
        p = marker ? marker : p + std::strlen(p);
    }
    if (p[0] == ';' && p[1] == '"') {
        fieldsStart = p + 2;
        *p = '\0';
    } else {
        *p = '\0';
        return;
    }

    // Extension fields: key:value, a bare kind, "file:" for file scope.
    char* field = fieldsStart;
    while (field) {
        while (*field == '\t')
            ++field;
        if (*field == '\0')
            break;
        char* next = std::strchr(field, '\t');
        if (next)
            *next++ = '\0';
        char* colon = std::strchr(field, ':');
        if (!colon) {
            entry->kind = field;
        } else {
            *colon = '\0';
            const char* value = colon + 1;
            if (std::strcmp(field, "kind") == 0) {
                entry->kind = value;
            } else if (std::strcmp(field, "file") == 0) {
                entry->fileScope = true;
            } else if (std::strcmp(field, "line") == 0) {
                entry->lineNumber = std::strtoul(value, nullptr, 10);
            } else {
                if (f->fields.size() == f->fields.capacity())
                    f->fields.reserve(f->fields.empty() ? 20 : f->fields.capacity() * 2);
                TagField item;
                item.key = field;
                item.value = value;
                f->fields.push_back(item);
            }
        }
        field = next;
    }
    entry->fieldCount = static_cast<unsigned>(f->fields.size());
    entry->fields = f->fields.empty() ? nullptr : f->fields.data();
}

TagResult found(TagFile* f, TagEntry* entry)
{
    if (entry)
        parseLine(f, entry);
    return TagSuccess;
}

TagResult notFound(TagFile* f)
{
    f->pos = f->size;
    return TagFailure;
}

TagResult sequentialScan(TagFile* f, TagEntry* entry)
{
    for (;;) {
        switch (readLine(f, matches)) {
        case LineRead::End:
            return notFound(f);
        case LineRead::Kept:
            return found(f, entry);
        case LineRead::Passed:
            break;
        }
    }
}

// The first line of a sorted file whose name does not sort before the
// searched one: a bisection over the file's bytes in which every probe reads
// the line around its middle whole.  Each probe leaves its line outside the
// part still to search, so no byte is read by more than a probe or two,
// however long the lines are, and the first of several equal names is found
// without stepping back.
TagResult bisect(TagFile* f, TagEntry* entry)
{
    // The answer lies at a line start in [lower, upper]; upper is the end of
    // the file or a line start whose line does not sort before the name.
    off_t lower = 0;
    off_t upper = f->size;
    while (lower < upper) {
        const off_t middle = lower + (upper - lower) / 2;
        const off_t start = lineStartAt(f, middle);
        f->pos = start;
        // Lines without a name are passed over, as everywhere.
        if (readLine(f, keepNone) == LineRead::End || compareName(f) <= 0) {
            upper = start;
        } else {
            // A file rewritten meanwhile may give a line that ends early;
            // the search still moves on.
            lower = std::max(f->pos, middle + 1);
        }
    }
    f->pos = std::min(lower, upper);
    if (readLine(f, matches) == LineRead::Kept)
        return found(f, entry);
    return notFound(f);
}

void copyPseudoTag(TagFile* f, const char* key, const char* value)
{
    if (std::strcmp(key, "TAG_FILE_SORTED") == 0) {
        f->sort = std::atoi(value);
    } else if (std::strcmp(key, "TAG_FILE_FORMAT") == 0) {
        f->format = static_cast<short>(std::atoi(value));
    } else if (std::strcmp(key, "TAG_PROGRAM_AUTHOR") == 0) {
        f->author = value;
        f->hasAuthor = true;
    } else if (std::strcmp(key, "TAG_PROGRAM_NAME") == 0) {
        f->program = value;
        f->hasProgram = true;
    } else if (std::strcmp(key, "TAG_PROGRAM_URL") == 0) {
        f->url = value;
        f->hasUrl = true;
    } else if (std::strcmp(key, "TAG_PROGRAM_VERSION") == 0) {
        f->version = value;
        f->hasVersion = true;
    }
}

} // namespace

TagFile* tagsOpen(const char* path, TagFileInfo* info)
{
    TagFileInfo scratch;
    if (!info)
        info = &scratch;
    *info = TagFileInfo();
    // A pipe or a device in the tag file's place is not read: it could hold
    // the lookup for good.
    const int fd = openRegularFile(path);
    if (fd < 0) {
        info->errorNumber = errno;
        return nullptr;
    }
    TagFile* f = new TagFile;
    f->fd = fd;
    f->size = fileSize(f);
    f->nextRead = kFirstRead;

    bool formatGiven = false;
    while (readLine(f) == LineRead::Kept) {
        if (std::strncmp(f->line.data(), "!_", 2) != 0)
            break;
        TagEntry entry;
        parseLine(f, &entry);
        if (entry.name && entry.file) {
            copyPseudoTag(f, entry.name + 2, entry.file);
            formatGiven = formatGiven || std::strcmp(entry.name + 2, "TAG_FILE_FORMAT") == 0;
        }
    }
    f->pos = 0;
    f->opened = true;

    info->opened = true;
    info->format = formatGiven ? f->format : 1;
    info->sort = f->sort;
    info->author = f->hasAuthor ? f->author.c_str() : nullptr;
    info->name = f->hasProgram ? f->program.c_str() : nullptr;
    info->url = f->hasUrl ? f->url.c_str() : nullptr;
    info->version = f->hasVersion ? f->version.c_str() : nullptr;
    return f;
}

TagResult tagsFind(TagFile* file, TagEntry* entry, const char* name, int options)
{
    if (!file || !file->opened || !name)
        return TagFailure;
    file->searched = name;
    file->partial = (options & TagPartialMatch) != 0;
    file->ignoreCase = (options & TagIgnoreCase) != 0;
    // Bisection needs the file ordered the way names are compared.
    file->bisecting = (file->sort == TagSorted && !file->ignoreCase)
                      || (file->sort == TagFoldSorted && file->ignoreCase);
    file->size = fileSize(file);
    // What an earlier lookup read may have been rewritten since.
    file->windowLength = 0;
    file->nextRead = kFirstRead;
    file->pos = 0;
    return file->bisecting ? bisect(file, entry) : sequentialScan(file, entry);
}

TagResult tagsFindNext(TagFile* file, TagEntry* entry)
{
    if (!file || !file->opened)
        return TagFailure;
    if (file->bisecting) {
        // Tags of one name stand together in a sorted file.
        if (readLine(file, matches) == LineRead::Kept)
            return found(file, entry);
        return notFound(file);
    }
    return sequentialScan(file, entry);
}

TagResult tagsClose(TagFile* file)
{
    if (!file || !file->opened)
        return TagFailure;
    ::close(file->fd);
    delete file;
    return TagSuccess;
}
