/*
 * Converts property values to and from text and hands items over to their category. The type tag
 * of a CPropValue decides which one of its fields counts: the From functions set both together,
 * and display, parsing and comparison all switch on the tag. Text that was displayed can be edited
 * and passed to Parse on the same value, which yields a new value of that type.
 */
#include "platform/widgets/PropertyItems.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

CPropValue CPropValue::FromText(const char* text)
{
    CPropValue v;
    v.type = Text;
    v.text = text ? text : "";
    return v;
}

CPropValue CPropValue::FromInt(int value)
{
    CPropValue v;
    v.type = Int;
    v.intValue = value;
    return v;
}

CPropValue CPropValue::FromReal(double value)
{
    CPropValue v;
    v.type = Real;
    v.realValue = value;
    return v;
}

CPropValue CPropValue::FromBool(bool value)
{
    CPropValue v;
    v.type = Bool;
    v.boolValue = value;
    return v;
}

std::string CPropValue::ToDisplay() const
{
    switch (type) {
    case Int:
        return std::to_string(intValue);
    case Real: {
        // Zeros are stripped only down to the point, then the point itself goes: 2.5 becomes
        // "2.500000" and then "2.5", while 10 becomes "10.000000", "10." and "10".
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.6f", realValue);
        std::string s(buffer);
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
    case Bool:
        return boolValue ? "Yes" : "No";
    default:
        return text;
    }
}

namespace {

std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

// The result takes this value's type, and out is left untouched on failure.
bool CPropValue::Parse(const std::string& edited, CPropValue& out) const
{
    switch (type) {
    case Int: {
        const std::string t = Trimmed(edited);
        if (t.empty())
            return false;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a
        // good number.
        errno = 0;
        const long long v = std::strtoll(t.c_str(), &end, 10);
        // Anything left after the digits fails, so "12x" is refused; the range test stops numbers
        // that fit long long but not int.
        if (*end || errno == ERANGE || v < INT_MIN || v > INT_MAX)
            return false;
        out = FromInt(static_cast<int>(v));
        return true;
    }
    case Real: {
        const std::string t = Trimmed(edited);
        if (t.empty())
            return false;
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        // Refuses "inf", "nan" and numbers such as 1e999 that overflow to infinity.
        if (*end || !std::isfinite(v))
            return false;
        out = FromReal(v);
        return true;
    }
    case Bool:
        return false;  // check items are toggled, not typed
    default:
        out = FromText(edited.c_str());
        return true;
    }
}

bool CPropValue::operator==(const CPropValue& other) const
{
    if (type != other.type)
        return false;
    switch (type) {
    case Int: return intValue == other.intValue;
    case Real: return realValue == other.realValue;
    case Bool: return boolValue == other.boolValue;
    default: return text == other.text;
    }
}

// The category takes ownership. The returned pointer survives later additions, because a growing
// vector moves the unique_ptrs and not the items.
CPropertyItem* CCategoryProperty::Add(std::unique_ptr<CPropertyItem> item)
{
    if (!item)
        return nullptr;
    item->m_category = this;
    m_items.push_back(std::move(item));
    return m_items.back().get();
}
