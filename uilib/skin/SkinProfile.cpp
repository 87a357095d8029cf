/*
 * Opens a skin description and reads typed values from its selected section. A caller opens the
 * profile, selects a section, then calls the getters, which all go through GetValue and find
 * nothing while no section is selected. Selection is shared state: it lasts until the next select
 * call or Reset.
 */
#include "uilib/skin/SkinProfile.h"

#include <cstdlib>
#include <cstring>

#include "uilib/skin/ProfileFiles.h"
#include "uilib/skin/ProfileText.h"
#include "uilib/skin/SkinPath.h"
#include "uilib/skin/SkinValues.h"

void CSkinProfile::Reset(bool groups)
{
    Clear();
    m_sectionSelected = false;
    m_groups = groups;
    m_baseFolder.clear();
}

bool CSkinProfile::Open(const char *path, bool groups)
{
    Reset(groups);
    if (!path)
        return false;
    std::string full = path;
    if (lqa::IsRelativePath(full))
        full = lqa::ExecutableFolder() + full;
    // Taken from the completed path, so GetPath resolves names against the description's own
    // folder and not the current directory.
    m_baseFolder = lqa::FolderOf(full);
    return Load(full.c_str());
}

void CSkinProfile::SelectSection(const char *name)
{
    if (Section *s = FindSection(name)) {
        m_currentSection = s;
        m_sectionSelected = true;
    } else {
        // m_currentSection still holds the earlier section here; the flag alone keeps GetValue
        // from reading it.
        m_sectionSelected = false;
    }
}

void CSkinProfile::SelectSectionInGroup(const Group *group, const char *name)
{
    if (Section *s = FindSectionInGroup(group, name)) {
        m_currentSection = s;
        m_sectionSelected = true;
    } else {
        m_sectionSelected = false;
    }
}

const char *CSkinProfile::SelectAndGetValue(const char *section, const char *key)
{
    SelectSection(section);
    return GetValue(key);
}

const char *CSkinProfile::GetValue(const char *key)
{
    if (!m_sectionSelected)
        return nullptr;
    const Key *k = FindKey(key);
    // A failed lookup leaves m_lastKey at the last key that was found.
    if (k)
        m_lastKey = k;
    return k ? k->value : nullptr;
}

const char *CSkinProfile::NonEmpty(const char *key)
{
    const char *value = GetValue(key);
    return value && *value ? value : nullptr;
}

int32_t CSkinProfile::GetInt(const char *key, int32_t def)
{
    const char *value = GetValue(key);
    // An empty value counts as present here and goes to ReadInt, whereas GetColor returns its
    // default for one.
    return value ? lqa::ReadInt(value, nullptr) : def;
}

LQACOLOR CSkinProfile::GetColor(const char *key, LQACOLOR def)
{
    const char *value = NonEmpty(key);
    return value ? ParseColor(value, nullptr) : def;
}

bool CSkinProfile::GetColorPair(const char *key, LQACOLOR pair[2])
{
    const char *value = NonEmpty(key);
    if (!value)
        return false;
    lqa::ParseColorPair(value, pair);
    return true;
}

// Leaves the gradient untouched when it returns false, so defaults set beforehand survive. GetRect
// and GetIntPair differ: they give zeros then.
bool CSkinProfile::GetGradient(const char *key, GRADIENT *gradient)
{
    const char *value = NonEmpty(key);
    if (!value)
        return false;
    lqa::ParseGradient(value, gradient);
    return true;
}

bool CSkinProfile::GetRect(const char *key, LQARECT *rect)
{
    int32_t v[4] = {};
    const char *value = NonEmpty(key);
    if (value)
        lqa::ParseIntList(value, v, 4);
    *rect = {v[0], v[1], v[2], v[3]};
    return value != nullptr;
}

bool CSkinProfile::GetIntPair(const char *key, int32_t pair[2])
{
    pair[0] = pair[1] = 0;
    const char *value = NonEmpty(key);
    if (value)
        lqa::ParseIntList(value, pair, 2);
    return value != nullptr;
}

uint32_t CSkinProfile::GetFontStyle(const char *key)
{
    const char *value = NonEmpty(key);
    return value ? lqa::ParseFontStyle(value) : 0;
}

bool CSkinProfile::IsValue(const char *key, const char *word)
{
    const char *value = GetValue(key);
    return value && lqa::EqualsNoCase(value, word);
}

// Returns a malloc block the caller must release with free or hand back as previous. The old block
// is freed even when the key is missing and the result is null, so the caller must replace its
// pointer with the result; a first call passes null.
char *CSkinProfile::GetPath(char *previous, const char *key)
{
    std::free(previous);
    const char *value = NonEmpty(key);
    if (!value)
        return nullptr;
    const std::string resolved = lqa::ResolvePath(m_baseFolder, value);
    char *copy = static_cast<char *>(std::malloc(resolved.size() + 1));
    if (copy)
        std::memcpy(copy, resolved.c_str(), resolved.size() + 1);
    return copy;
}
