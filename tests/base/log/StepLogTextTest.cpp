/*
 * Checks how a failed step is turned into text: a compiler's function signature is shortened to
 * class and method, then joined with the call's text and the result code in one line. The name
 * cases run from a table, and real __PRETTY_FUNCTION__ strings confirm that the compiler in use
 * spells names in a form the shortening understands. The remaining tests cover small buffers and a
 * null name.
 */
#include "base/log/StepLogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The capacity is passed on unchecked, so it must not exceed the 128 bytes of out.
std::string Short(const char* compilerName, size_t capacity = 128)
{
    char out[128];
    ShortFunctionName(compilerName, out, capacity);
    return out;
}

struct NameCase {
    const char* compilerName;
    const char* shown;
};

// Names as g++ spells them for the shapes our code has.
const NameCase kNames[] = {
    {"virtual HRESULT CCnvManagerBase::FinishAviGraph(IPin*, IPin*)", "CCnvManagerBase::FinishAviGraph"},
    {"HRESULT CDSGraphBase::InitFilterGraph()", "CDSGraphBase::InitFilterGraph"},
    {"IPin* CFoo::GetPin(int) const", "CFoo::GetPin"},
    {"CFoo::CFoo(LPUNKNOWN, HRESULT*)", "CFoo::CFoo"},
    {"HRESULT CFoo::Bar()::<lambda()>", "CFoo::Bar"},
    {"HRESULT {anonymous}::RenderPin(IGraphBuilder*, IPin*)", "RenderPin"},
    {"static HRESULT CSonquillFilter::CreateInstance(LPUNKNOWN, HRESULT*)", "CSonquillFilter::CreateInstance"},
    {"CCnvManagerBase::FinishAviGraph", "CCnvManagerBase::FinishAviGraph"},
    {"", ""},
};

TEST(StepLogText, ShortNameIsClassAndMethod)
{
    for (const NameCase& c : kNames)
        EXPECT_EQ(c.shown, Short(c.compilerName)) << c.compilerName;
}

TEST(StepLogText, ShortNameIsCutToCapacity)
{
    // The capacity counts the terminator: 5 leaves four characters, so CFoo::Bar becomes CFoo.
    EXPECT_EQ("CFoo", Short("void CFoo::Bar()", 5));
    EXPECT_EQ("", Short(nullptr));
}

class CNamed {
public:
    std::string Method() const { return Short(__PRETTY_FUNCTION__); }
    std::string FromLambda() const
    {
        // Inside the lambda the macro names the lambda's own call operator, yet the enclosing
        // method is what must be shown.
        return [] { return Short(__PRETTY_FUNCTION__); }();
    }
};

TEST(StepLogText, CompilerNamesReadAsTheirFunction)
{
    EXPECT_EQ("CNamed::Method", CNamed().Method());
    EXPECT_EQ("CNamed::FromLambda", CNamed().FromLambda());
}

TEST(StepLogText, FailedStepLineHasTheLogFormat)
{
    char out[260];
    const size_t n = FormatFailedStep(out, sizeof out, "virtual HRESULT CCnvManagerBase::FinishAviGraph(IPin*, IPin*)",
                                      "m_pGraph->AddFilter(aviMuxFilter, L\"AVI Mux\")", 0x80040217u);
    EXPECT_EQ("\nCCnvManagerBase::FinishAviGraph [ m_pGraph->AddFilter(aviMuxFilter, L\"AVI Mux\") ] - Failed: 0x80040217",
              std::string(out));
    // The returned length leaves out the terminator.
    EXPECT_EQ(n, std::string(out).size());
}

TEST(StepLogText, LongCallTextIsCutNotOverrun)
{
    char out[32];
    const std::string text(200, 'x');
    const size_t n = FormatFailedStep(out, sizeof out, "CFoo::Bar", text.c_str(), 1u);
    // 32 bytes hold 31 characters and the terminator; the length returned is what was written, not
    // what the full text would need.
    EXPECT_EQ(31u, n);
    EXPECT_EQ(31u, std::string(out).size());
}

} // namespace
