// The manager of a file task: renders the media file into the own video filter "Vistrel"
// and audio filter "Sonquill", configures both from the parameter block, completes the
// graph for a conversion or a preview, and gives both filters their delivery and range.
//
// The driver's order for a conversion: copy the task's CnvParams and CnvMediaInfo in, set the
// handler and preview window, PrepareTask (PrepareFileConvert, the clock of an audio-only
// graph, SeekToStart, ApplyFilterSettings(true)), Run.
#pragma once

#include <windows.h>

#include "app/engine/conversion/CnvManagerBase.h"

class CCnvManager : public CCnvManagerBase {
public:
    CCnvManager();
    ~CCnvManager() override;

    // The conversion graph of the source into the destination. With the option Overwrite off
    // a destination that exists by now is replaced by the first free numbered name, which
    // m_dstFile then holds.
    [[nodiscard]] HRESULT PrepareFileConvert(const char* srcFile, const char* dstFile);
    [[nodiscard]] HRESULT PrepareFilePreview(const char* srcFile);
    [[nodiscard]] HRESULT PrepareFileGraph(LPCWSTR srcFile, BOOL preview = FALSE);
    // Delivery of both own filters; for a conversion also their ranges.
    void ApplyFilterSettings(bool enable);
    // Seeks to the task's start when it has one (the product taken in 64 bits) and notes a
    // failed seek in m_bSeekFailed. True when no seek was needed or it succeeded.
    bool SeekToStart();
    [[nodiscard]] HRESULT PrepareTask(CCnvTask& task, ICnvPrepareHost& host) override;
    [[nodiscard]] HRESULT PrepareTaskPreview(CCnvTask& task, ICnvPrepareHost& host) override;

    BOOL m_bSeekFailed = FALSE;
    BOOL m_bPreview = FALSE;
};
