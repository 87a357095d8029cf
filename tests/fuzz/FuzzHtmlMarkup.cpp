// The HTML text subset of the message box and tooltips: any text parses, and every item's
// link index names a link of the document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/widgets/HtmlMarkup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const HtmlDocument doc = ParseHtml(text.c_str());
    for (const HtmlItem &item : doc.items)
        if (item.style.link < -1 || item.style.link >= int(doc.links.size()))
            __builtin_trap();
    uint32_t color = 0;
    ParseHtmlColor(text, color);
    ParseHtmlFontSize(text);
    return 0;
}
