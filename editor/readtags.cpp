#include "editor/readtags.h"

#include <sys/types.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct TagFile {
    FILE* fp = nullptr;
    off_t size = 0;
    bool opened = false;
    short format = 0;
    int sort = TagUnsorted;
    std::string author, program, url, version;
    bool hasAuthor = false, hasProgram = false, hasUrl = false, hasVersion = false;

    // The line last read (tabs of a parsed line turned into terminators) and
    // its name; both grow by doubling.
    std::vector<char> line = std::vector<char>(128);
    std::vector<char> name = std::vector<char>(128);
    off_t lineStart = 0;
    std::vector<TagField> fields;

    // The current search.
    std::string searched;
    bool partial = false;
    bool ignoreCase = false;
    bool bisecting = false;
    off_t searchPos = 0;
};

namespace {

// Steps back from a matching line in jumps of this many bytes.
const off_t kStepBack = 512;

bool seekTo(TagFile* f, off_t pos)
{
    return fseeko(f->fp, pos, SEEK_SET) == 0;
}

off_t fileSize(TagFile* f)
{
    const off_t here = ftello(f->fp);
    fseeko(f->fp, 0, SEEK_END);
    const off_t size = ftello(f->fp);
    fseeko(f->fp, here, SEEK_SET);
    return size < 0 ? 0 : size;
}

// Reads the next line into the line buffer and its name into the name
// buffer; a line without a name is skipped.  False at the end of the file.
bool readLine(TagFile* f)
{
    for (;;) {
        f->lineStart = ftello(f->fp);
        const size_t size = f->line.size();
        f->line[size - 2] = '\0';
        if (!std::fgets(f->line.data(), static_cast<int>(size), f->fp)) {
            if (std::ferror(f->fp)) {
                std::perror("readTagLine");
                std::clearerr(f->fp);
            }
            return false;
        }
        const char last = f->line[size - 2];
        if (last != '\0' && last != '\n' && last != '\r') {
            // The line did not fit: read it again into a buffer twice as large.
            f->line.resize(size * 2);
            seekTo(f, f->lineStart);
            continue;
        }
        char* text = f->line.data();
        size_t length = std::strlen(text);
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
            text[--length] = '\0';
        size_t nameLength = 0;
        while (nameLength < length && text[nameLength] != '\t')
            ++nameLength;
        if (nameLength == 0)
            continue;
        while (f->name.size() < nameLength + 1)
            f->name.resize(f->name.size() * 2);
        std::memcpy(f->name.data(), text, nameLength);
        f->name[nameLength] = '\0';
        return true;
    }
}

// Moves to the first line that starts at or after pos.
void seekToLineAt(TagFile* f, off_t pos)
{
    if (pos <= 0) {
        seekTo(f, 0);
        return;
    }
    seekTo(f, pos - 1);
    int c;
    while ((c = std::fgetc(f->fp)) != EOF && c != '\n') {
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
    f->searchPos = f->lineStart;
    if (entry)
        parseLine(f, entry);
    return TagSuccess;
}

TagResult notFound(TagFile* f)
{
    f->searchPos = f->size;
    seekTo(f, f->size);
    return TagFailure;
}

TagResult sequentialScan(TagFile* f, TagEntry* entry)
{
    while (readLine(f)) {
        if (matches(f))
            return found(f, entry);
    }
    return notFound(f);
}

// The first line of the file carrying the searched name, known to sort at or
// after the line that starts at start.
TagResult firstMatchBefore(TagFile* f, TagEntry* entry, off_t start)
{
    off_t pos = start;
    while (pos > 0) {
        pos = pos > kStepBack ? pos - kStepBack : 0;
        seekToLineAt(f, pos);
        // A line before start that does not match: every match follows it.
        if (readLine(f) && f->lineStart < start && !matches(f))
            break;
    }
    seekToLineAt(f, pos);
    while (readLine(f)) {
        if (matches(f))
            return found(f, entry);
        if (f->lineStart >= start)
            break;
    }
    return notFound(f);
}

TagResult bisect(TagFile* f, TagEntry* entry)
{
    off_t lower = 0;
    off_t upper = f->size;
    off_t last = -1;
    off_t pos = f->size / 2;
    for (;;) {
        seekToLineAt(f, pos);
        if (!readLine(f))
            return firstMatchBefore(f, entry, f->lineStart);
        if (pos == last)
            return notFound(f);
        last = pos;
        const int order = compareName(f);
        if (order == 0) {
            if (f->lineStart == 0)
                return found(f, entry);
            return firstMatchBefore(f, entry, f->lineStart);
        }
        if (order < 0)
            upper = pos;
        else
            lower = pos;
        pos = lower + (upper - lower) / 2;
    }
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
    FILE* fp = path ? std::fopen(path, "rb") : nullptr;
    if (!fp) {
        info->errorNumber = path ? errno : EINVAL;
        return nullptr;
    }
    TagFile* f = new TagFile;
    f->fp = fp;
    f->size = fileSize(f);

    bool formatGiven = false;
    off_t firstTag = 0;
    for (;;) {
        if (!readLine(f)) {
            firstTag = f->size;
            break;
        }
        if (std::strncmp(f->line.data(), "!_", 2) != 0) {
            firstTag = f->lineStart;
            break;
        }
        TagEntry entry;
        parseLine(f, &entry);
        if (entry.name && entry.file) {
            copyPseudoTag(f, entry.name + 2, entry.file);
            formatGiven = formatGiven || std::strcmp(entry.name + 2, "TAG_FILE_FORMAT") == 0;
        }
    }
    seekTo(f, firstTag);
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
    seekTo(file, 0);
    return file->bisecting ? bisect(file, entry) : sequentialScan(file, entry);
}

TagResult tagsFindNext(TagFile* file, TagEntry* entry)
{
    if (!file || !file->opened)
        return TagFailure;
    if (file->bisecting) {
        // Tags of one name stand together in a sorted file.
        if (readLine(file) && matches(file))
            return found(file, entry);
        return notFound(file);
    }
    return sequentialScan(file, entry);
}

TagResult tagsClose(TagFile* file)
{
    if (!file || !file->opened)
        return TagFailure;
    std::fclose(file->fp);
    delete file;
    return TagSuccess;
}
