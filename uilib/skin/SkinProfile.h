// Typed reading of a description file: a selected section, the shared value syntax and file
// names resolved against the folder of the description file.
#pragma once

#include <cstdint>
#include <string>

#include "uilib/include/LacqueraTypes.h"
#include "uilib/skin/Profile.h"

class CSkinProfile : public CProfile {
public:
    CSkinProfile() = default;

    // Relative paths are taken from the executable's folder; names inside the file resolve
    // against the folder the file was actually opened from.
    bool Open(const char *path, bool groups);
#ifdef _WIN32
    bool Open(const wchar_t *path, bool groups);
#endif
    // Without a section of that name the selection is cleared and every getter fails.
    void SelectSection(const char *name);
    // The same within one group of a file opened with groups.
    void SelectSectionInGroup(const Group *group, const char *name);
    bool IsSectionSelected() const { return m_sectionSelected; }
    const char *SelectAndGetValue(const char *section, const char *key);

    // The stored text (valid until the next load) or null.
    const char *GetValue(const char *key);
    // Present but empty gives 0; absent gives `def`.
    int32_t GetInt(const char *key, int32_t def);
    LQACOLOR GetColor(const char *key, LQACOLOR def);
    bool GetColorPair(const char *key, LQACOLOR pair[2]);
    // The caller presets the record with its defaults.
    bool GetGradient(const char *key, GRADIENT *gradient);
    bool GetRect(const char *key, LQARECT *rect);
    bool GetIntPair(const char *key, int32_t pair[2]);
    uint32_t GetFontStyle(const char *key);
    bool IsValue(const char *key, const char *word);
    // Frees `previous` (always), then returns a malloc'ed copy of the value resolved against
    // the base folder when relative, or null when absent or empty.
    char *GetPath(char *previous, const char *key);

    const std::string &BaseFolder() const { return m_baseFolder; }

private:
    // Forgets the file, the selection and the base folder before a new open.
    void Reset(bool groups);
    // The value when a section is selected and the key present and not empty.
    const char *NonEmpty(const char *key);

    std::string m_baseFolder;
    bool m_sectionSelected = false;
};
