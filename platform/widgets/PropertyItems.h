// The items of the property list: categories that fold their items away, read-only items,
// edit items holding text, an integer or a real number, and check items.
#pragma once

#include <cstdint>

#include <memory>
#include <string>
#include <vector>

// An item's value: text, signed 32-bit integer, real number or boolean.
struct CPropValue {
    enum Type { Text, Int, Real, Bool };
    Type type = Text;
    std::string text;
    int intValue = 0;
    double realValue = 0.0;
    bool boolValue = false;

    static CPropValue FromText(const char* text);
    static CPropValue FromInt(int value);
    static CPropValue FromReal(double value);
    static CPropValue FromBool(bool value);
    // What the list shows: the text, the integer in decimal, the real number with its
    // decimals (trailing zeros dropped) or the word for the boolean.
    std::string ToDisplay() const;
    // Reads an edited text into a value of this one's type; false when it is not one.
    bool Parse(const std::string& edited, CPropValue& out) const;
    bool operator==(const CPropValue& other) const;
};

enum class PropKind { Category, ReadOnly, Edit, Check };

class CCategoryProperty;

class CPropertyItem {
public:
    CPropertyItem(PropKind kind, const char* name, const CPropValue& value, intptr_t data)
        : m_kind(kind), m_name(name ? name : ""), m_value(value), m_data(data)
    {
    }
    virtual ~CPropertyItem() = default;

    PropKind GetKind() const { return m_kind; }
    const std::string& GetName() const { return m_name; }
    const CPropValue& GetValue() const { return m_value; }
    void SetValue(const CPropValue& value) { m_value = value; }
    intptr_t GetItemData() const { return m_data; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    CCategoryProperty* GetCategory() const { return m_category; }
    bool IsEditable() const { return m_enabled && (m_kind == PropKind::Edit || m_kind == PropKind::Check); }

private:
    friend class CCategoryProperty;
    PropKind m_kind;
    std::string m_name;
    CPropValue m_value;
    intptr_t m_data;
    bool m_enabled = true;
    CCategoryProperty* m_category = nullptr;
};

class CCategoryProperty : public CPropertyItem {
public:
    CCategoryProperty(const char* name, intptr_t data) : CPropertyItem(PropKind::Category, name, CPropValue(), data) {}
    CPropertyItem* Add(std::unique_ptr<CPropertyItem> item);
    const std::vector<std::unique_ptr<CPropertyItem>>& GetItems() const { return m_items; }
    bool IsExpanded() const { return m_expanded; }
    void SetExpanded(bool expanded) { m_expanded = expanded; }

private:
    std::vector<std::unique_ptr<CPropertyItem>> m_items;
    bool m_expanded = true;
};

class CPropertyReadOnlyItem : public CPropertyItem {
public:
    CPropertyReadOnlyItem(const char* name, const CPropValue& value, intptr_t data)
        : CPropertyItem(PropKind::ReadOnly, name, value, data)
    {
    }
};

class CPropertyEditItem : public CPropertyItem {
public:
    CPropertyEditItem(const char* name, const CPropValue& value, intptr_t data)
        : CPropertyItem(PropKind::Edit, name, value, data)
    {
    }
};

class CPropertyCheckButtonItem : public CPropertyItem {
public:
    CPropertyCheckButtonItem(const char* name, bool checked, intptr_t data)
        : CPropertyItem(PropKind::Check, name, CPropValue::FromBool(checked), data)
    {
    }
};
