/*
 * Checks the lines that the step macros hand to the installed log sink. The fixture installs
 * Collect, which appends each message to g_lines, and removes it after the test; the methods of
 * CSteps then run the macros with fixed result codes. The last test passes the installed sink on
 * to another object through ILogSinkTarget.
 */
#include "base/log/LogSinkTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;

void Collect(const char* message) { g_lines.push_back(message); }

class CStepLogSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        SetLogSink(Collect);
    }
    void TearDown() override { SetLogSink(nullptr); }
};

class CSteps {
public:
    HRESULT Fails() { return KV_STEP(Refuse(E_INVALIDARG)); }
    // S_FALSE is a success code other than S_OK, so it must reach the caller unchanged and
    // unlogged.
    HRESULT Succeeds() { return KV_STEP(Refuse(S_FALSE)); }
    void Notes() { KV_NOTE(Refuse(E_FAIL)); }
    // The line appears under the function named in the first argument, not under OnBehalf.
    HRESULT OnBehalf() { return KV_STEP_AS(CSteps::Fails, Refuse(E_OUTOFMEMORY)); }
    static HRESULT Refuse(HRESULT hr) { return hr; }
};

TEST_F(CStepLogSink, FailedStepIsOneLineUnderItsFunction)
{
    CSteps steps;
    EXPECT_EQ(E_INVALIDARG, steps.Fails());
    ASSERT_EQ(1u, g_lines.size());
    // The call is shown as written in the source, with E_INVALIDARG by name, while its value
    // appears only at the end.
    EXPECT_EQ("\nCSteps::Fails [ Refuse(E_INVALIDARG) ] - Failed: 0x80070057", g_lines[0]);
}

TEST_F(CStepLogSink, SuccessWritesNothingAndPassesTheCode)
{
    EXPECT_EQ(S_FALSE, CSteps().Succeeds());
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(CStepLogSink, NotedAndNamedStepsKeepTheFormat)
{
    CSteps steps;
    steps.Notes();
    EXPECT_EQ(E_OUTOFMEMORY, steps.OnBehalf());
    ASSERT_EQ(2u, g_lines.size());
    EXPECT_EQ("\nCSteps::Notes [ Refuse(E_FAIL) ] - Failed: 0x80004005", g_lines[0]);
    EXPECT_EQ("\nCSteps::Fails [ Refuse(E_OUTOFMEMORY) ] - Failed: 0x8007000E", g_lines[1]);
}

// An object that answers ILogSinkTarget as the filters of our modules do.
class CTarget : public ILogSinkTarget {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ILogSinkTarget) {
            *ppv = static_cast<ILogSinkTarget*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the object lives on the test's stack and is never deleted by Release.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SetSink(PFN_LOG_SINK sink) override
    {
        m_sink = sink;
        return S_OK;
    }
    PFN_LOG_SINK m_sink = nullptr;
};

TEST_F(CStepLogSink, SharingHandsTheModulesSinkToTheTarget)
{
    CTarget target;
    ShareLogSink(&target);
    EXPECT_EQ(&Collect, target.m_sink);
}

} // namespace
