/*
 * Turns an HTML-like string into a flat list of styled items plus a table of links, in one pass
 * over the bytes. CHtmlParser::Parse walks the text and hands tags to ParseTag and ApplyTag,
 * entities to DecodeEntity and everything else to AddText. Two stacks carry the state between
 * these steps: the styles in force and the open tables. An item copies the style in force when it
 * is added. Malformed markup never fails: missing cell, row and table ends are supplied, so begin
 * and end items come out paired.
 */
#include "platform/widgets/HtmlMarkup.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

struct NamedColor {
    const char* name;
    uint8_t r, g, b;
};

// Names must be lower case here, because ParseHtmlColor lowers the value before comparing it.
const NamedColor kNamedColors[] = {
    {"black", 0, 0, 0},          {"white", 255, 255, 255},      {"red", 255, 0, 0},
    {"green", 0, 128, 0},        {"blue", 0, 0, 255},           {"yellow", 255, 255, 0},
    {"gray", 128, 128, 128},     {"grey", 128, 128, 128},       {"silver", 192, 192, 192},
    {"maroon", 128, 0, 0},       {"purple", 128, 0, 128},       {"fuchsia", 255, 0, 255},
    {"magenta", 255, 0, 255},    {"lime", 0, 255, 0},           {"olive", 128, 128, 0},
    {"navy", 0, 0, 128},         {"teal", 0, 128, 128},         {"aqua", 0, 255, 255},
    {"cyan", 0, 255, 255},       {"orange", 255, 165, 0},       {"brown", 165, 42, 42},
    {"darkblue", 0, 0, 139},     {"darkgreen", 0, 100, 0},      {"darkred", 139, 0, 0},
    {"darkgray", 169, 169, 169}, {"darkgrey", 169, 169, 169},   {"lightgray", 211, 211, 211},
    {"lightgrey", 211, 211, 211}, {"lightblue", 173, 216, 230}, {"lightgreen", 144, 238, 144},
    {"darkorange", 255, 140, 0}, {"darkcyan", 0, 139, 139},     {"darkmagenta", 139, 0, 139},
    {"gold", 255, 215, 0},       {"pink", 255, 192, 203},       {"violet", 238, 130, 238},
};

// Red goes into the low byte: 255, 165, 0 gives 0x0000A5FF. The top byte stays 0, so no result can
// equal kHtmlDefaultColor.
uint32_t MakeColorRef(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

std::string Lower(std::string s)
{
    // Without the cast to unsigned char, bytes from 0x80 up could reach tolower as negative
    // values, which is undefined.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A fixed set that does not depend on the locale. NUL is not in it, so a loop that skips blanks
// stops at the end of the string.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Tag {
    std::string name;  // lower case, without '/'
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;  // names lower case

    // The first of several attributes with the same name wins. Null means the attribute is absent,
    // while a present one without a value gives an empty string. The pointer is into the tag and
    // lives no longer than it.
    const std::string* Find(const char* attribute) const
    {
        for (const auto& a : attributes)
            if (a.first == attribute)
                return &a.second;
        return nullptr;
    }
};

// Parses the tag that starts at text[pos] == '<'; returns the position after '>'.
size_t ParseTag(const char* text, size_t pos, Tag& tag)
{
    size_t p = pos + 1;
    while (text[p] && IsSpace(text[p]))
        ++p;
    if (text[p] == '/') {
        tag.closing = true;
        ++p;
    }
    size_t start = p;
    // Stopping at '/' as well makes "<br/>" yield the name "br".
    while (text[p] && !IsSpace(text[p]) && text[p] != '>' && text[p] != '/')
        ++p;
    tag.name = Lower(std::string(text + start, p - start));
    for (;;) {
        // Slashes between attributes are skipped like blanks, so "<br />" gets no attribute for
        // its slash.
        while (text[p] && (IsSpace(text[p]) || text[p] == '/'))
            ++p;
        if (!text[p] || text[p] == '>')
            break;
        start = p;
        while (text[p] && !IsSpace(text[p]) && text[p] != '=' && text[p] != '>')
            ++p;
        std::string name = Lower(std::string(text + start, p - start));
        while (text[p] && IsSpace(text[p]))
            ++p;
        std::string value;
        if (text[p] == '=') {
            ++p;
            while (text[p] && IsSpace(text[p]))
                ++p;
            // Inside quotes, blanks and '>' belong to the value, and only the same kind of quote
            // ends it. Without a closing quote the value runs to the end of the text.
            if (text[p] == '"' || text[p] == '\'') {
                const char quote = text[p++];
                start = p;
                while (text[p] && text[p] != quote)
                    ++p;
                value.assign(text + start, p - start);
                if (text[p])
                    ++p;
            } else {
                start = p;
                while (text[p] && !IsSpace(text[p]) && text[p] != '>')
                    ++p;
                value.assign(text + start, p - start);
            }
        }
        if (!name.empty())
            tag.attributes.emplace_back(std::move(name), std::move(value));
        else if (text[p] && text[p] != '>')
            ++p;
    }
    // A tag cut off by the end of the text returns the position of the NUL, not the one after it,
    // so the loop in Parse ends there.
    return text[p] ? p + 1 : p;
}

// Decodes the entity at text[pos] == '&' into out; returns the position after it, or
// pos + 1 with a literal '&' when it is no entity.
size_t DecodeEntity(const char* text, size_t pos, std::string& out)
{
    static const struct {
        const char* name;
        char value;
    } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
    size_t p = pos + 1;
    size_t end = p;
    // Looks at most 10 characters ahead for the ';', so a lone '&' in running text costs little.
    // "a & b" finds none in reach and keeps its '&'.
    while (text[end] && text[end] != ';' && end - p < 10)
        ++end;
    if (text[end] != ';') {
        out += '&';
        return pos + 1;
    }
    const std::string name(text + p, end - p);
    if (name.size() > 1 && name[0] == '#') {
        // The name has at most 10 characters, so the largest inputs are 9 decimal or 8 hex digits.
        // Both fit in 32 bits, and value cannot overflow.
        unsigned long value = 0;
        bool ok = true;
        if (name[1] == 'x' || name[1] == 'X') {
            ok = name.size() > 2;
            for (size_t i = 2; i < name.size() && ok; ++i) {
                const int h = HexValue(name[i]);
                ok = h >= 0;
                value = value * 16 + static_cast<unsigned>(h < 0 ? 0 : h);
            }
        } else {
            for (size_t i = 1; i < name.size() && ok; ++i) {
                ok = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
                value = value * 10 + static_cast<unsigned>(name[i] - '0');
            }
        }
        // The result is a single byte, so only 1 to 255 are accepted: "&#65;" gives 'A'. For
        // "&#0;" or "&#300;" the '&' is written literally and the rest follows as plain text.
        if (ok && value > 0 && value < 256) {
            out += static_cast<char>(value);
            return end + 1;
        }
        out += '&';
        return pos + 1;
    }
    for (const auto& entity : kEntities)
        if (Lower(name) == entity.name) {
            out += entity.value;
            return end + 1;
        }
    out += '&';
    return pos + 1;
}

// Good for one Parse call: the document is moved out at the end and the stacks are not reset for
// another.
class CHtmlParser {
public:
    HtmlDocument Parse(const char* text)
    {
        if (!text)
            return std::move(m_doc);
        size_t pos = 0;
        while (text[pos]) {
            const char c = text[pos];
            // Comments are tested before tags and leave no item behind. One that is never closed
            // swallows the rest of the text.
            if (c == '<' && std::strncmp(text + pos, "<!--", 4) == 0) {
                const char* close = std::strstr(text + pos + 4, "-->");
                pos = close ? static_cast<size_t>(close - text) + 3 : std::strlen(text);
            } else if (c == '<' && (std::isalpha(static_cast<unsigned char>(text[pos + 1])) || text[pos + 1] == '/')) {
                Tag tag;
                pos = ParseTag(text, pos, tag);
                ApplyTag(tag);
            } else if (c == '\r' || c == '\n') {
                // "\r\n" is one line break, not two. Between the cells of a table, line breaks
                // only format the source and are dropped.
                pos += (c == '\r' && text[pos + 1] == '\n') ? 2 : 1;
                if (!InTableOutsideCell())
                    AddBreak();
            } else if (c == '&') {
                std::string decoded;
                pos = DecodeEntity(text, pos, decoded);
                // Decoded text goes straight to AddText and is not scanned again, so "&lt;b&gt;"
                // shows as "<b>" and does not switch to bold.
                AddText(decoded);
            } else {
                AddText(std::string(1, c == '\t' ? ' ' : c));
                ++pos;
            }
        }
        // Tables still open at the end are closed from the innermost outwards, each with its
        // pending cell and row.
        while (!m_tables.empty())
            CloseTable();
        return std::move(m_doc);
    }

private:
    struct TableState {
        bool inRow = false;
        bool inCell = false;
    };

    // Each stack entry holds the complete style in force, not just the change its tag made, so the
    // top alone is enough. The reference is valid only until the next Push or Pop; ApplyTag
    // therefore works on a copy.
    const HtmlStyle& Current() const { return m_styles.empty() ? m_base : m_styles.back().second; }

    void Push(const std::string& tag, const HtmlStyle& style) { m_styles.emplace_back(tag, style); }

    // Drops the innermost entry of that name and everything opened after it. In "<b><i>x</b>y" the
    // y is plain again, and a later "</i>" finds no entry and does nothing.
    void Pop(const std::string& tag)
    {
        for (size_t i = m_styles.size(); i-- > 0;)
            if (m_styles[i].first == tag) {
                m_styles.erase(m_styles.begin() + static_cast<std::ptrdiff_t>(i), m_styles.end());
                return;
            }
    }

    // Looks at the innermost table only: a nested table between its own cells counts as outside,
    // even though it sits in a cell of the outer one.
    bool InTableOutsideCell() const { return !m_tables.empty() && !m_tables.back().inCell; }

    void AddItem(HtmlItem::Kind kind)
    {
        HtmlItem item;
        item.kind = kind;
        item.style = Current();
        m_doc.items.push_back(std::move(item));
    }

    void AddBreak() { AddItem(HtmlItem::Kind::Break); }

    void AddText(const std::string& text)
    {
        if (text.empty())
            return;
        // Blanks between cells are dropped, but other text must not get lost, so it opens a cell
        // of its own, and a row if needed.
        if (InTableOutsideCell()) {
            bool blank = true;
            for (char c : text)
                blank = blank && IsSpace(c);
            if (blank)
                return;
            OpenCell();
        }
        const HtmlStyle& style = Current();
        if (!m_doc.items.empty()) {
            HtmlItem& last = m_doc.items.back();
            // Parse delivers text one character at a time, and this joins it into runs. Link and
            // alignment are compared too, because SameFont ignores them; two neighbouring links
            // thus stay separate items. A break or table item in between also ends a run.
            if (last.kind == HtmlItem::Kind::Text && last.style.SameFont(style) && last.style.color == style.color &&
                last.style.link == style.link && last.style.align == style.align) {
                last.text += text;
                return;
            }
        }
        HtmlItem item;
        item.kind = HtmlItem::Kind::Text;
        item.text = text;
        item.style = style;
        m_doc.items.push_back(std::move(item));
    }

    // A row that is still open is closed first, which makes "</tr>" optional.
    void OpenRow()
    {
        TableState& t = m_tables.back();
        if (t.inRow)
            CloseRow();
        AddItem(HtmlItem::Kind::RowBegin);
        m_tables.back().inRow = true;
    }

    void CloseRow()
    {
        TableState& t = m_tables.back();
        if (t.inCell)
            CloseCell();
        if (m_tables.back().inRow) {
            AddItem(HtmlItem::Kind::RowEnd);
            m_tables.back().inRow = false;
        }
    }

    // Supplies what the markup left out. "<table><td>a<td>b</table>" gives TableBegin, RowBegin,
    // CellBegin, a, CellEnd, CellBegin, b, CellEnd, RowEnd, TableEnd.
    void OpenCell()
    {
        if (!m_tables.back().inRow)
            OpenRow();
        if (m_tables.back().inCell)
            CloseCell();
        AddItem(HtmlItem::Kind::CellBegin);
        m_tables.back().inCell = true;
    }

    // Does nothing without an open cell, so a stray "</td>" adds no CellEnd. CloseRow guards
    // RowEnd in the same way.
    void CloseCell()
    {
        if (m_tables.back().inCell) {
            AddItem(HtmlItem::Kind::CellEnd);
            m_tables.back().inCell = false;
        }
    }

    void CloseTable()
    {
        CloseRow();
        AddItem(HtmlItem::Kind::TableEnd);
        m_tables.pop_back();
    }

    void ApplyTag(const Tag& tag)
    {
        const std::string& n = tag.name;
        if (n == "br") {
            if (!tag.closing)
                AddBreak();
            return;
        }
        if (n == "table") {
            if (tag.closing) {
                if (!m_tables.empty())
                    CloseTable();
            } else {
                // A table nested directly in a table or row needs a cell to live in, so one is
                // opened before TableBegin is added.
                if (InTableOutsideCell())
                    OpenCell();
                AddItem(HtmlItem::Kind::TableBegin);
                m_tables.push_back(TableState());
            }
            return;
        }
        if (n == "tr") {
            if (m_tables.empty())
                return;
            if (tag.closing)
                CloseRow();
            else
                OpenRow();
            return;
        }
        if (n == "td" || n == "th") {
            if (m_tables.empty())
                return;
            if (tag.closing) {
                // The cell is closed before its style is popped; Pop also drops styles that were
                // opened inside the cell and never closed.
                CloseCell();
                Pop(n);
            } else {
                OpenCell();
                // Read after OpenCell has added CellBegin, so that item carries the surrounding
                // style. The alignment and bold of the cell reach only the items that follow.
                HtmlStyle style = Current();
                if (n == "th")
                    style.bold = true;
                if (const std::string* align = tag.Find("align")) {
                    const std::string a = Lower(*align);
                    style.align = a == "right" ? HtmlAlign::Right : a == "center" ? HtmlAlign::Center : HtmlAlign::Left;
                }
                Push(n, style);
            }
            return;
        }
        if (tag.closing) {
            // Both spellings share one stack name, so "<strong>" can be closed by "</b>" and
            // "<em>" by "</i>".
            Pop(n == "strong" ? "b" : n == "em" ? "i" : n);
            return;
        }
        HtmlStyle style = Current();
        if (n == "b" || n == "strong") {
            style.bold = true;
            Push("b", style);
        } else if (n == "i" || n == "em") {
            style.italic = true;
            Push("i", style);
        } else if (n == "u") {
            style.underline = true;
            Push("u", style);
        } else if (n == "left" || n == "center" || n == "right") {
            style.align = n == "right" ? HtmlAlign::Right : n == "center" ? HtmlAlign::Center : HtmlAlign::Left;
            Push(n, style);
        } else if (n == "font") {
            // A colour or size that cannot be read leaves the value of the enclosing style in
            // force.
            uint32_t color = 0;
            if (const std::string* value = tag.Find("color"))
                if (ParseHtmlColor(*value, color))
                    style.color = color;
            if (const std::string* value = tag.Find("face"))
                style.face = *value;
            if (const std::string* value = tag.Find("size"))
                if (const int size = ParseHtmlFontSize(*value))
                    style.size = size;
            Push(n, style);
        } else if (n == "a") {
            HtmlLink link;
            if (const std::string* value = tag.Find("href"))
                link.href = *value;
            if (const std::string* value = tag.Find("msg"))
                link.msg = *value;
            if (const std::string* value = tag.Find("tooltip"))
                link.tooltip = *value;
            // The index is taken before the link is appended, so the first link gets 0. A nested
            // link replaces the outer index until it is closed.
            style.link = static_cast<int>(m_doc.links.size());
            style.underline = true;
            m_doc.links.push_back(std::move(link));
            Push(n, style);
        }
    }

    HtmlDocument m_doc;
    HtmlStyle m_base;
    std::vector<std::pair<std::string, HtmlStyle>> m_styles;
    std::vector<TableState> m_tables;
};

} // namespace

HtmlDocument ParseHtml(const char* text)
{
    CHtmlParser parser;
    return parser.Parse(text);
}

// Blanks around the value and letter case are ignored. On false, colorref is left untouched.
bool ParseHtmlColor(const std::string& value, uint32_t& colorref)
{
    std::string v = Lower(value);
    while (!v.empty() && IsSpace(v.back()))
        v.pop_back();
    size_t start = 0;
    while (start < v.size() && IsSpace(v[start]))
        ++start;
    v.erase(0, start);
    if (v.empty())
        return false;
    if (v[0] == '#') {
        int digits[6];
        const size_t n = v.size() - 1;
        // Checked before the digits are read, which also keeps the loop within digits[6].
        if (n != 6 && n != 3)
            return false;
        for (size_t i = 0; i < n; ++i)
            if ((digits[i] = HexValue(v[i + 1])) < 0)
                return false;
        // Multiplying by 17 doubles a hex digit, 0xF to 0xFF: "#F80" becomes 255, 136, 0.
        if (n == 3)
            colorref = MakeColorRef(digits[0] * 17, digits[1] * 17, digits[2] * 17);
        else
            colorref = MakeColorRef(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
        return true;
    }
    for (const auto& named : kNamedColors)
        if (v == named.name) {
            colorref = MakeColorRef(named.r, named.g, named.b);
            return true;
        }
    return false;
}

int ParseHtmlFontSize(const std::string& value)
{
    const std::string v = Lower(value);
    const char* p = v.c_str();
    while (IsSpace(*p))
        ++p;
    int number = 0;
    bool any = false;
    // The limit stops after at most four digits, so a long number cannot overflow: "12345" is read
    // as 1234. A sign is not accepted, which makes "+2" unreadable.
    while (*p >= '0' && *p <= '9' && number < 1000) {
        number = number * 10 + (*p - '0');
        any = true;
        ++p;
    }
    if (!any || number == 0)
        return 0;
    while (IsSpace(*p))
        ++p;
    // Only "px" changes the result, to a negative pixel height. Any other unit, or none, counts as
    // points.
    if (std::strncmp(p, "px", 2) == 0)
        return -number;
    return number;
}
