/*
 * Reads and writes typed values of one INI file through the Windows private-profile calls. Reads
 * go through GetString and writes through WriteString, so numbers and flags are stored as plain
 * text. The object keeps only the path; no value is cached, and each read asks Windows again.
 */
#include "app/engine/model/IniFile.h"
#include "app/engine/model/ProfileValues.h"

#include <windows.h>

#include <cstdio>

namespace {

// A default no profile file can hold: marks a missing key.
const char kMissing[] = "\x01<missing>\x01";

} // namespace

std::string CIniFile::GetString(const char* section, const char* key, const char* defaultValue) const
{
    char buffer[kMaxValue + 1] = {};
    GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", buffer, sizeof buffer, m_path.c_str());
    buffer[kMaxValue] = 0;
    return buffer;
}

bool CIniFile::HasKey(const char* section, const char* key) const
{
    // The marker comes back only when the key is missing, so a key with an empty value still
    // counts as present.
    return GetString(section, key, kMissing) != kMissing;
}

long CIniFile::GetInt(const char* section, const char* key, long defaultValue) const
{
    const std::string text = GetString(section, key, kMissing);
    if (text == kMissing)
        return defaultValue;
    return ParseIniInt(text);
}

double CIniFile::GetNumber(const char* section, const char* key, double defaultValue) const
{
    const std::string text = GetString(section, key, kMissing);
    if (text == kMissing)
        return defaultValue;
    return ParseIniNumber(text);
}

bool CIniFile::WriteString(const char* section, const char* key, const char* value) const
{
    // A null value is written as empty text; handed on as null, it would make Windows delete the
    // key.
    return WritePrivateProfileStringA(section, key, value ? value : "", m_path.c_str()) != FALSE;
}

bool CIniFile::WriteInt(const char* section, const char* key, long value) const
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return WriteString(section, key, text);
}

bool CIniFile::WriteFlag(const char* section, const char* key, bool value) const
{
    return WriteString(section, key, value ? "1" : "0");
}

bool CIniFile::WriteNumber(const char* section, const char* key, double value) const
{
    char text[64];
    // 23.976 is stored as 23.98, so a third decimal does not survive a write and a read.
    std::snprintf(text, sizeof text, "%.2f", value);
    return WriteString(section, key, text);
}
