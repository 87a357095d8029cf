// The processor description of the crash report.
#pragma once

#include <windows.h>

#include <string>

#include "app/services/crash/CrashTexts.h"

class CProcessorInfo {
public:
    CProcessorInfo();  // reads the system information record
    virtual ~CProcessorInfo() = default;

    std::string GetDescription() const;

    // The record the description is made of: the system information plus what the registry
    // and the processor-feature query tell.
    ProcessorRecord ReadRecord() const;

private:
    SYSTEM_INFO m_info;
};
