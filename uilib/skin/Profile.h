// Read-only reader of the library's INI-style description files.
//
// Sections "[name]" hold "key = value" lines; with groups enabled "{name}" lines group the
// sections that follow. ";" at a line's start and "//" anywhere start a comment. Names are
// matched trimmed and case-insensitively; the first of equal names wins. Every node lives in
// one private arena, so a reload or the destructor frees the whole parsed file at once.
#pragma once

#include <cstddef>

#include "uilib/skin/ProfileArena.h"

class CProfile {
public:
    struct Key {
        char *value;
        Key *next;
        char *name;
    };
    struct Section {
        Key *firstKey;
        Section *next;
        char *name;
    };
    struct Group {
        Section *firstSection;
        Section *lastSection;
        Group *next;
        char *name;
    };

    // Loads `path` at once when it is not null.
    explicit CProfile(const char *path = nullptr, bool groups = false);
    virtual ~CProfile();
    CProfile(const CProfile &) = delete;
    CProfile &operator=(const CProfile &) = delete;

    // True when the file was opened and mapped. A relative path is taken from the folder of
    // the process's executable.
    bool Load(const char *path);
#ifdef _WIN32
    bool Load(const wchar_t *path);
#endif
    // Parses bytes already in memory (what Load does with the mapped file).
    void Parse(const char *data, size_t size);
    void Clear();

    bool IsLoaded() const { return m_loaded; }
    Section *FindSection(const char *name) const;
    // Searched in the current section only.
    Key *FindKey(const char *name) const;
    // Copies the key's value, else `def`, else "", cut to `size` - 1 characters; returns the
    // number of characters copied (0 for a null key name or buffer, or a size of 0).
    size_t GetString(const char *key, const char *def, char *buffer, size_t size) const;
    Section *FindSectionInGroup(const Group *group, const char *name) const;
    Group *FindGroup(const char *name) const;

    Section *FirstSection() const { return m_firstSection; }
    Group *FirstGroup() const { return m_firstGroup; }

protected:
    bool m_loaded = false;
    bool m_groups = false;
    Group *m_firstGroup = nullptr;
    Group *m_lastGroup = nullptr;
    Section *m_firstSection = nullptr;
    Section *m_currentSection = nullptr;
    const Key *m_lastKey = nullptr;

private:
    // False when the arena ran dry; parsing stops there.
    bool ParseLine(char *line, size_t length, Section *&lastSection, Key *&lastKey);

    CProfileArena m_arena;
};
