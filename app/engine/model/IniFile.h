// Typed access to one private-profile (INI) file.
#pragma once

#include <string>

class CIniFile {
public:
    // Longest value read, without its terminator; longer values arrive cut.
    static constexpr size_t kMaxValue = 1023;

    explicit CIniFile(const std::string& path) : m_path(path) {}

    // The value, or defaultValue when the key is missing.
    std::string GetString(const char* section, const char* key, const char* defaultValue) const;
    // True when the key exists in the section.
    bool HasKey(const char* section, const char* key) const;
    // Decimal integer (leading blanks, sign, digits up to the first other character; no
    // digits give 0), saturated to the 32-bit range; defaultValue when the key is missing.
    long GetInt(const char* section, const char* key, long defaultValue) const;
    // Decimal number (text that is no number gives 0); defaultValue when the key is missing.
    double GetNumber(const char* section, const char* key, double defaultValue) const;

    bool WriteString(const char* section, const char* key, const char* value) const;
    bool WriteInt(const char* section, const char* key, long value) const;
    bool WriteFlag(const char* section, const char* key, bool value) const;
    // Written with two decimals.
    bool WriteNumber(const char* section, const char* key, double value) const;

private:
    std::string m_path;
};
