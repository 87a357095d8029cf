// The probe's answer against the flags the kernel lists for the processor.
#include "base/CpuFeatures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The "flags" line of the first processor in /proc/cpuinfo, as a set of names.
std::set<std::string> KernelCpuFlags()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.compare(0, 5, "flags") != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        std::string word;
        while (words >> word)
            flags.insert(word);
        return flags;
    }
    return {};
}

TEST(CpuFeatures, MatchTheKernelsAccountOfTheProcessor)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "not an x86 processor";
#endif
    const std::set<std::string> flags = KernelCpuFlags();
    if (flags.empty())
        GTEST_SKIP() << "no flags in /proc/cpuinfo";
    const ProcessorFeatures cpu = DetectProcessorFeatures();
    EXPECT_EQ(flags.count("mmx") == 1, cpu.mmx);
    EXPECT_EQ(flags.count("sse") == 1, cpu.sse);
    EXPECT_EQ(flags.count("sse2") == 1, cpu.sse2);
    EXPECT_EQ(flags.count("ssse3") == 1, cpu.ssse3);
}

}  // namespace
