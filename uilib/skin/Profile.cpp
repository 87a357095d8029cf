/*
 * Turns an INI-style text into linked lists of groups, sections and keys, then answers lookups by
 * walking them. Load maps the file and gives its bytes to Parse, which cuts them into lines and
 * lets ParseLine append one node at a time. All sections form one chain in file order; a group
 * merely marks its first and last section in it. Keys are looked up in m_currentSection, which
 * Parse sets to the first section.
 */
#include "uilib/skin/Profile.h"

#include <cstring>
#include <string>

#include "uilib/skin/ProfileFiles.h"
#include "uilib/skin/ProfileText.h"
#include "uilib/skin/SkinPath.h"

namespace {

// Lines are read into a buffer of this size; a longer line is cut and its rest is the next.
const size_t kLineBuffer = 4096;

bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

using lqa::IsSpace;
using lqa::TrimmedEquals;

CProfile::CProfile(const char *path, bool groups) : m_groups(groups)
{
    if (path)
        Load(path);
}

CProfile::~CProfile() = default;

// Pointers to keys, sections and groups handed out earlier are dead after this. The groups setting
// is kept for the next load.
void CProfile::Clear()
{
    m_arena.Release();
    m_firstGroup = m_lastGroup = nullptr;
    m_firstSection = m_currentSection = nullptr;
    m_lastKey = nullptr;
    m_loaded = false;
}

bool CProfile::Load(const char *path)
{
    // Cleared before anything can fail, so a failed load leaves an empty profile and not the
    // previous file's content.
    Clear();
    if (!path)
        return false;
    std::string full = path;
    if (lqa::IsRelativePath(full))
        full = lqa::ExecutableFolder() + full;
    lqa::CMappedFile file;
    if (!file.Open(full.c_str()))
        return false;
    Parse(file.Data(), file.Size());
    return true;
}

void CProfile::Parse(const char *data, size_t size)
{
    Clear();
    char line[kLineBuffer];
    Section *lastSection = nullptr;
    Key *lastKey = nullptr;
    size_t pos = 0;
    while (pos < size) {
        size_t length = 0;
        // One place is kept for the terminator, so a line of 5000 characters is parsed as pieces
        // of 4095 and 905.
        while (pos < size && !IsBreak(data[pos]) && length < kLineBuffer - 1)
            line[length++] = data[pos++];
        // Takes a whole run of breaks at once, which covers CR LF pairs and skips empty lines.
        while (pos < size && IsBreak(data[pos]))
            ++pos;
        line[length] = '\0';
        if (!ParseLine(line, length, lastSection, lastKey))
            break;
    }
    // The last group has no following "{name}" line to close it, so its end is set here.
    if (m_lastGroup && !m_lastGroup->lastSection)
        m_lastGroup->lastSection = lastSection;
    m_currentSection = m_firstSection;
    // Also reached when the arena ran dry: the nodes linked up to then can still be looked up.
    m_loaded = true;
}

bool CProfile::ParseLine(char *line, size_t length, Section *&lastSection, Key *&lastKey)
{
    char *begin = line;
    char *end = line + length;
    while (begin < end && IsSpace(*begin))
        ++begin;
    if (begin == end || *begin == ';')
        return true;
    while (end > begin && IsSpace(end[-1]))
        --end;
    *end = '\0';
    // "size = 3//px" is read as "size = 3"; quotes do not protect a "//".
    if (char *comment = std::strstr(begin, "//")) {
        end = comment;
        *end = '\0';
        if (begin == end)
            return true;
    }

    if (m_groups && *begin == '{') {
        // The last closing brace counts and text after it is ignored. A line without one goes on
        // to the checks below.
        if (char *close = std::strrchr(begin, '}')) {
            Group *group = static_cast<Group *>(m_arena.Allocate(sizeof(Group)));
            char *name = group ? lqa::CopyTrimmed(m_arena, begin + 1, close) : nullptr;
            if (!name)
                return false;
            group->name = name;
            if (m_lastGroup) {
                // A new group closes the one before it at the latest section read so far.
                m_lastGroup->lastSection = lastSection;
                m_lastGroup->next = group;
            } else {
                m_firstGroup = group;
            }
            m_lastGroup = group;
            return true;
        }
    }
    if (*begin == '[') {
        if (char *close = std::strrchr(begin, ']')) {
            Section *section = static_cast<Section *>(m_arena.Allocate(sizeof(Section)));
            char *name = section ? lqa::CopyTrimmed(m_arena, begin + 1, close) : nullptr;
            if (!name)
                return false;
            section->name = name;
            if (lastSection)
                lastSection->next = section;
            else
                m_firstSection = section;
            lastSection = section;
            // The next key must start the new section's own list and not extend the previous one.
            lastKey = nullptr;
            if (m_lastGroup && !m_lastGroup->firstSection)
                m_lastGroup->firstSection = section;
            return true;
        }
    }
    // Keys before the first section have no owner and are dropped.
    if (!lastSection)
        return true;
    // The first equals sign splits the line, so "a=b=c" gives the name "a" and the value "b=c".
    char *equals = std::strchr(begin, '=');
    if (!equals)
        return true;

    char *value = equals + 1;
    while (value < end && IsSpace(*value))
        ++value;
    size_t valueLength = size_t(end - value);
    // The length check keeps a lone quote from counting as both ends. 'a b' in quotes has 5
    // characters and yields the 3 inside.
    if (valueLength >= 2 && ((value[0] == '"' && end[-1] == '"') || (value[0] == '\'' && end[-1] == '\''))) {
        ++value;
        valueLength -= 2;
    }
    Key *key = static_cast<Key *>(m_arena.Allocate(sizeof(Key)));
    char *name = key ? lqa::CopyTrimmed(m_arena, begin, equals) : nullptr;
    char *text = name ? m_arena.CopyText(value, valueLength) : nullptr;
    if (!text)
        return false;
    key->name = name;
    key->value = text;
    // The key is linked only after its node, name and value were all allocated, so the lists never
    // hold a half-built entry.
    if (lastKey)
        lastKey->next = key;
    else
        lastSection->firstKey = key;
    lastKey = key;
    return true;
}

CProfile::Section *CProfile::FindSection(const char *name) const
{
    if (!name)
        return nullptr;
    for (Section *s = m_firstSection; s; s = s->next)
        if (TrimmedEquals(s->name, name))
            return s;
    return nullptr;
}

CProfile::Key *CProfile::FindKey(const char *name) const
{
    if (!m_loaded || !m_currentSection || !name)
        return nullptr;
    for (Key *k = m_currentSection->firstKey; k; k = k->next)
        if (TrimmedEquals(k->name, name))
            return k;
    return nullptr;
}

size_t CProfile::GetString(const char *key, const char *def, char *buffer, size_t size) const
{
    // The buffer is left untouched in these cases.
    if (!key || !buffer || size == 0)
        return 0;
    const Key *found = FindKey(key);
    const char *text = found ? found->value : def ? def : "";
    size_t length = std::strlen(text);
    // With a size of 4, the value "hello" is stored as "hel" and 3 is returned.
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return length;
}

CProfile::Section *CProfile::FindSectionInGroup(const Group *group, const char *name) const
{
    if (!group || !name)
        return nullptr;
    for (Section *s = group->firstSection; s; s = s->next) {
        if (TrimmedEquals(s->name, name))
            return s;
        // The chain runs on into the next group's sections, so the walk stops after the group's
        // last one.
        if (s == group->lastSection)
            break;
    }
    return nullptr;
}

CProfile::Group *CProfile::FindGroup(const char *name) const
{
    if (!name)
        return nullptr;
    for (Group *g = m_firstGroup; g; g = g->next)
        if (TrimmedEquals(g->name, name))
            return g;
    return nullptr;
}
