/*
 * Stores conversion profiles as INI files and keeps the loaded ones in an ordered list. LoadAll
 * searches the profiles folder, has CreateDefaultProfiles write the built-in files when the search
 * finds nothing, reads the matches into separate objects and then takes their sequence from
 * OrderProfiles. Save turns numeric ids into texts, and Load hands the texts to ReadProfileValues
 * before it applies the PAL or NTSC picture size. The table of defaults serves twice: as the
 * source of the files to write and as the order in which they are listed.
 */
#include "app/engine/model/CnvProfile.h"
#include "app/engine/model/ProfileOrder.h"

#include <windows.h>

#include <cstring>

#include "app/engine/model/IniFile.h"
#include "app/engine/model/ProfileValues.h"
#include "app/services/AppPaths.h"
#include "app/services/RegistryStore.h"

// Starts empty; nothing is in it until LoadAll runs.
CCnvProfileList g_ProfileList;

namespace {

// Paths are held to the platform's limit, terminator included.
bool FitsPathLimit(const std::string& path)
{
    // The terminator takes one of the MAX_PATH characters, so a path of MAX_PATH - 1 characters is
    // the longest accepted.
    return !path.empty() && path.size() < MAX_PATH;
}

std::string FileTitle(const std::string& path)
{
    // The folder part goes first, so a dot in a folder name cannot cut the title. Only the last
    // extension is dropped: "C:\\p\\clip.v2.cpf" gives "clip.v2", and ".cpf" gives an empty title.
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

struct DefaultProfile {
    int32_t fileType;
    const char* file;
    const char* name;
    bool video;
};

// Row order matters beyond creation: LoadAll passes the file names to OrderProfiles in this order.
// The file names carry their leading backslash because CreateDefaultProfiles appends them straight
// to the folder.
const DefaultProfile kDefaultProfiles[] = {
    {CNV_FILE_AVI, "\\AVI_General.cpf", "General AVI", true},
    {CNV_FILE_MPEG, "\\MPG_General.cpf", "General MPEG-1", true},
    {CNV_FILE_VCD, "\\VCD.cpf", "VCD File", true},
    {CNV_FILE_MPEG2, "\\MP2_General.cpf", "General MPEG-2", true},
    {CNV_FILE_DVD, "\\DVD.cpf", "DVD File", true},
    {CNV_FILE_MP4, "\\MP4_General.cpf", "General MP4", true},
    {CNV_FILE_3GP, "\\3GP_General.cpf", "General 3GP", true},
    {CNV_FILE_3G2, "\\3G2_General.cpf", "General 3G2", true},
    {CNV_FILE_ASF, "\\ASF_General.cpf", "General ASF", true},
    {CNV_FILE_WMV, "\\WMV_General.cpf", "General WMV", true},
    {CNV_FILE_FLV, "\\FLV.cpf", "Flash Video", true},
    {CNV_FILE_SWF, "\\SWF.cpf", "Flash File", true},
    {CNV_FILE_MKV, "\\MKV.cpf", "MKV File", true},
    {CNV_FILE_WMA, "\\WMA_General.cpf", "General WMA", false},
    {CNV_FILE_WAV, "\\WAV_General.cpf", "General WAV", false},
    {CNV_FILE_MP3, "\\MP3_General.cpf", "General MP3", false},
    {CNV_FILE_M4A, "\\M4A_General.cpf", "General M4A", false},
};

} // namespace

std::string GetProfilesFolder()
{
    return MakeDataPath("\\profiles");
}

CCnvProfile::CCnvProfile()
{
    SetDefaults(CNV_FILE_MP4);
}

void CCnvProfile::CopyFrom(const CCnvProfile& other)
{
    m_strPath = other.m_strPath;
    m_strName = other.m_strName;
    m_cnvParams = other.m_cnvParams;
}

// Replaces the whole parameter block, so earlier edits to it are lost; path and name stay.
void CCnvProfile::SetDefaults(int32_t fileType)
{
    ApplyFileTypeDefaults(m_cnvParams, fileType);
}

bool CCnvProfile::Load(const char* path)
{
    if (!path || !FitsPathLimit(path))
        return false;
    // Checked before any member changes, so a missing file or a folder of that name leaves the
    // profile as it was.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const CIniFile ini(path);
    m_strPath = path;

    // Without a name key the object keeps the name it already had; only when that is empty too
    // does the file title step in. A new profile read from "DVD Rip.cpf" without a name becomes
    // "DVD Rip" and then also meets the DVD rule below.
    m_strName = ini.GetString(kProfileGeneral, "name", m_strName.c_str());
    if (m_strName.empty())
        m_strName = FileTitle(m_strPath);

    ReadProfileValues(
        [&ini](const char* section, const char* key, std::string* text) {
            // An absent key must be told apart from one with an empty value, so presence is tested
            // first and the text is left untouched when there is none.
            if (!ini.HasKey(section, key))
                return false;
            *text = ini.GetString(section, key, "");
            return true;
        },
        m_cnvParams);
    CnvParams& p = m_cnvParams;

    const bool pal = GetOptionStore()->GetDWORD("isPAL", 0) != 0;
    // Runs after the values are read, so it overrides the height and rate from the file; the width
    // stays. The comparison is case-sensitive and looks at the first three characters only: "VCD
    // File" gets 240 lines at 29.97 with isPAL 0, and 288 at 25 otherwise.
    if (m_strName.compare(0, 3, "VCD") == 0) {
        p.height = pal ? 288 : 240;
        p.frameRate = pal ? 25.0 : 29.97;
    } else if (m_strName.compare(0, 3, "DVD") == 0) {
        p.height = pal ? 576 : 480;
        p.frameRate = pal ? 25.0 : 29.97;
    }
    return true;
}

bool CCnvProfile::Save(const char* path, const char* name) const
{
    if (!path || !FitsPathLimit(path))
        return false;
    const CIniFile ini(path);
    const CnvParams& p = m_cnvParams;
    // The results are gathered with &=, which does not short-circuit: after one failed write the
    // remaining keys are still written, and the failure shows in the return value.
    bool ok = true;
    ok &= ini.WriteString(kProfileGeneral, "file type", CnvIdToName(CNV_NAME_FILE_TYPE, p.fileType));
    // The stored name comes from the argument, not from m_strName; null is written as an empty
    // text.
    ok &= ini.WriteString(kProfileGeneral, "name", name ? name : "");
    ok &= ini.WriteFlag(kProfileVideo, "enabled", p.videoEnabled != 0);
    ok &= ini.WriteString(kProfileVideo, "codec", CnvIdToName(CNV_NAME_VIDEO_CODEC, p.videoCodec));
    ok &= ini.WriteInt(kProfileVideo, "bitrate", p.videoBitrate);
    ok &= ini.WriteInt(kProfileVideo, "width", p.width);
    ok &= ini.WriteInt(kProfileVideo, "height", p.height);
    ok &= ini.WriteNumber(kProfileVideo, "fps", p.frameRate);
    ok &= ini.WriteFlag(kProfileAudio, "enabled", p.audioEnabled != 0);
    ok &= ini.WriteString(kProfileAudio, "codec", CnvIdToName(CNV_NAME_AUDIO_CODEC, p.audioCodec));
    ok &= ini.WriteInt(kProfileAudio, "bitrate", p.audioBitrate);
    ok &= ini.WriteInt(kProfileAudio, "samplerate", static_cast<long>(p.sampleRate));
    ok &= ini.WriteInt(kProfileAudio, "channel", static_cast<long>(p.channels));
    ok &= ini.WriteInt(kProfileAudio, "bps", static_cast<long>(p.bitsPerSample));
    return ok;
}

void CCnvProfileList::CreateDefaultProfiles()
{
    const std::string folder = GetProfilesFolder();
    // The data folder itself may not exist yet (first run with logging off).
    if (!CreateFolderTree(folder))
        return;
    CCnvProfile scratch;
    for (const DefaultProfile& row : kDefaultProfiles) {
        // Resets the whole block, so the video switch cleared for a sound-only row does not carry
        // over to the next one. The switch has to be cleared by hand because the type defaults
        // leave video on for sound types too.
        scratch.SetDefaults(row.fileType);
        if (!row.video)
            scratch.Params().videoEnabled = 0;
        scratch.Save((folder + row.file).c_str(), row.name);
    }
}

void CCnvProfileList::LoadAll()
{
    // Destroys the old profiles, so pointers obtained earlier from FindByName or GetAt are invalid
    // from here on, even if the function returns early.
    m_profiles.clear();
    const std::string folder = GetProfilesFolder();
    const std::string pattern = folder + "\\*.cpf";
    if (!FitsPathLimit(pattern))
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    // The search is repeated once after the defaults are written; if it still finds nothing, the
    // list stays empty.
    if (search == INVALID_HANDLE_VALUE) {
        CreateDefaultProfiles();
        search = FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
    }
    Storage loaded;
    std::vector<ProfileOrderEntry> entries;
    do {
        // In a do-while loop, continue goes on to the condition, so FindNextFileA still advances
        // past the folder.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::string path = folder + "\\" + found.cFileName;
        std::unique_ptr<CCnvProfile> profile(new CCnvProfile);
        if (profile->Load(path.c_str())) {
            // Both vectors grow together, and only for files that loaded, so an index into entries
            // names the same profile in loaded.
            entries.push_back(ProfileOrderEntry{found.cFileName, profile->GetName()});
            loaded.push_back(std::move(profile));
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);

    std::vector<std::string> defaultFiles;
    for (const DefaultProfile& row : kDefaultProfiles)
        defaultFiles.push_back(row.file);
    // Each chosen profile is moved out of loaded, so an index must not occur twice: the second use
    // would put a null pointer into the list, which FindByName dereferences.
    for (size_t index : OrderProfiles(entries, defaultFiles))
        m_profiles.push_back(std::move(loaded[index]));
}

// The list keeps ownership of the result, which stays valid until LoadAll or RemoveAll. Among
// equal names the one listed first wins.
CCnvProfile* CCnvProfileList::FindByName(const char* text) const
{
    if (!text)
        return nullptr;
    for (const auto& profile : m_profiles)
        if (profile->GetName() == text)
            return profile.get();
    return nullptr;
}
