// The parameters of one conversion, inherited by every conversion manager beside its graph.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/engine/model/CnvParams.h"
#include "app/engine/graph/FilterCategoryList.h"

class CVideoCnvInfo {
public:
    // Empty texts, no preview window, then Init.
    CVideoCnvInfo();
    virtual ~CVideoCnvInfo();
    CVideoCnvInfo(const CVideoCnvInfo&) = delete;
    CVideoCnvInfo& operator=(const CVideoCnvInfo&) = delete;

    // Zeroes the source description and preview rectangle, sets the default parameter
    // block and enumerates both compressor categories afresh (COM must be initialised).
    void Init();

    // The parameters this manager converts with, its own copy.
    const CnvParams& Params() const { return m_cnvParams; }
    CnvParams& Params() { return m_cnvParams; }

protected:
    CnvParams m_cnvParams;

public:
    std::string m_dstFile;
    CnvMediaInfo m_mediaInfo;
    std::string m_srcFile;
    HWND m_hPreviewWnd = nullptr;
    RECT m_rcPreview;
    std::unique_ptr<CFilterCategoryList> m_pVideoCompressors;
    std::unique_ptr<CFilterCategoryList> m_pAudioCompressors;
};
