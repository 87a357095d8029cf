/*
 * Formats failed calls into one line of text and passes it to a replaceable sink. The HRESULT
 * comes back unchanged, so logging can sit inside an expression.
 */
#include "platform/dshow/DShowLog.h"

#include <cstdio>
#include <cstring>

namespace {

void DebugSink(const char *line) { OutputDebugStringA(line); }

PFN_DSHOW_LOG volatile g_pfnSink = DebugSink;

// "virtual HRESULT CFoo::Bar(IPin*)" -> "CFoo::Bar"; the lambda of KV_DS_HR adds
// "::<lambda()>" which is cut off as well.
void ShortName(const char *pretty, char *out, size_t cb)
{
    const char *paren = strchr(pretty, '(');
    size_t end = paren ? size_t(paren - pretty) : strlen(pretty);
    // For "virtual HRESULT CFoo::Bar(IPin*)" the parenthesis is at 25 and the walk back stops at
    // 16, which leaves the nine characters of "CFoo::Bar".
    size_t begin = end;
    while (begin > 0 && pretty[begin - 1] != ' ')
        --begin;
    size_t n = end - begin;
    if (n >= cb)
        n = cb - 1;
    memcpy(out, pretty + begin, n);
    out[n] = 0;
}

}  // namespace

// Null restores the default, so the sink pointer is callable without a check.
void SetDShowLogSink(PFN_DSHOW_LOG sink) { g_pfnSink = sink ? sink : DebugSink; }

HRESULT DShowLogFailure(HRESULT hr, const char *prettyFunction, const char *callText)
{
    char name[128];
    ShortName(prettyFunction, name, sizeof(name));
    char line[512];
    snprintf(line, sizeof(line), "%s: %s failed 0x%08lX\n", name, callText, (unsigned long)hr);
    g_pfnSink(line);
    return hr;
}
