#pragma once
// Reader of tag files in the ctags tag-file format: one tag a line, "name",
// tab, "file", tab, address (a line number or a /pattern/), optionally ;" and
// tab-separated extension fields.  Lines at the top that begin with "!_" are
// pseudo-tags describing the file.  A sorted file is searched by bisection,
// any other by a sequential scan.  Only a regular file is read as a tag file.
//
// A handle is opened for one lookup and closed at its end; every text an
// entry or the file information holds points into the handle and stays valid
// until the next call on that handle (texts of the information: until close).
// A handle belongs to one caller at a time.

// Result of the reader's operations.
enum TagResult { TagFailure = 0, TagSuccess = 1 };

// Sort kind of a tag file (pseudo-tag "TAG_FILE_SORTED").
enum TagSortKind { TagUnsorted = 0, TagSorted = 1, TagFoldSorted = 2 };

// Option bits of tagsFind.  0 is a whole-name, case-sensitive search.
enum TagFindOption { TagPartialMatch = 0x1, TagIgnoreCase = 0x2 };

struct TagFileInfo {
    bool opened = false;
    int errorNumber = 0;  // the system's error number when the open failed
    short format = 1;
    int sort = TagUnsorted;
    // Program texts of the pseudo-tags; null unless given.
    const char* author = nullptr;
    const char* name = nullptr;
    const char* url = nullptr;
    const char* version = nullptr;
};

struct TagField {
    const char* key = nullptr;
    const char* value = nullptr;
};

struct TagEntry {
    const char* name = nullptr;
    const char* file = nullptr;      // null when the line has none
    const char* pattern = nullptr;   // the address as written (a pattern or the digits)
    unsigned long lineNumber = 0;    // 0 for a pattern address without a "line" field
    const char* kind = nullptr;      // null when the line gives none
    bool fileScope = false;
    // Extension fields other than kind, file and line, in line order.
    unsigned fieldCount = 0;
    const TagField* fields = nullptr;
};

struct TagFile;

// Opens the tag file at path (bytes in the local 8-bit encoding) and reads
// its pseudo-tags into info; null when it cannot be opened (info's error
// number then tells why).
TagFile* tagsOpen(const char* path, TagFileInfo* info);
// The first tag named name (bytes) in file order; options are TagFindOption bits.
TagResult tagsFind(TagFile* file, TagEntry* entry, const char* name, int options);
// The next tag of the last tagsFind.
TagResult tagsFindNext(TagFile* file, TagEntry* entry);
// Closes and releases the handle; TagFailure for a null handle.
TagResult tagsClose(TagFile* file);
