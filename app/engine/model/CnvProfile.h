// Conversion profiles: a named parameter block stored as an INI file (".cpf") in the
// "profiles" folder below the data folder, and the ordered list of the loaded profiles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/engine/model/CnvParams.h"

class CCnvProfile {
public:
    // Empty texts and the defaults of file type 6.
    CCnvProfile();

    void CopyFrom(const CCnvProfile& other);
    // InitCnvParams, then the file type's row of defaults.
    void SetDefaults(int32_t fileType);

    // False when no file exists at path (the profile is then unchanged). Otherwise reads it
    // over the file type's defaults: missing keys keep the defaults, malformed numbers read
    // as 0, every value is held to the block's ranges, and a name beginning with "VCD" or
    // "DVD" takes its height and frame rate from the option isPAL.
    bool Load(const char* path);
    // Writes the fourteen keys in their fixed order with `name` as the profile name. Leaves
    // the profile's path and name alone. False when a key could not be written or the path is
    // beyond the platform's path limit (then nothing is written).
    bool Save(const char* path, const char* name) const;

    // The file the profile was read from and its name. A profile, and the copy of one a task
    // holds, belongs to the user-interface thread: the parse and conversion threads never
    // read it (a manager converts its own copy of the parameters).
    const std::string& GetPath() const { return m_strPath; }
    void SetPath(const std::string& path) { m_strPath = path; }
    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }
    const CnvParams& Params() const { return m_cnvParams; }
    CnvParams& Params() { return m_cnvParams; }

private:
    std::string m_strPath;
    std::string m_strName;
    CnvParams m_cnvParams;
};

class CCnvProfileList {
public:
    CCnvProfileList() = default;
    CCnvProfileList(const CCnvProfileList&) = delete;
    CCnvProfileList& operator=(const CCnvProfileList&) = delete;

    // Empties the list and loads every "*.cpf" of the profiles folder, writing the default
    // profiles first when there is none: the defaults in their table's order, then the
    // user's profiles by name, whatever order the directory search gives (ProfileOrder.h).
    void LoadAll();
    // Writes the seventeen default profiles, creating the profiles folder and every missing
    // folder above it.
    void CreateDefaultProfiles();
    // The first profile whose name equals text exactly, case included; null when none.
    CCnvProfile* FindByName(const char* text) const;

    bool IsEmpty() const { return m_profiles.empty(); }
    size_t GetCount() const { return m_profiles.size(); }
    // The profile at a 0-based position (the profile box index); null out of range.
    CCnvProfile* GetAt(size_t index) const { return index < m_profiles.size() ? m_profiles[index].get() : nullptr; }
    void RemoveAll() { m_profiles.clear(); }

    using Storage = std::vector<std::unique_ptr<CCnvProfile>>;
    Storage::const_iterator begin() const { return m_profiles.begin(); }
    Storage::const_iterator end() const { return m_profiles.end(); }

private:
    Storage m_profiles;
};

// The profiles folder, "\\profiles" below the data folder.
std::string GetProfilesFolder();

extern CCnvProfileList g_ProfileList;
