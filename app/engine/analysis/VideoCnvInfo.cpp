/*
 * Resets conversion state to its defaults. Init may run again: each reset builds the new
 * compressor list before freeing the old one.
 */
#include "app/engine/analysis/VideoCnvInfo.h"

#include <cstring>

CVideoCnvInfo::CVideoCnvInfo()
{
    Init();
}

CVideoCnvInfo::~CVideoCnvInfo() = default;

void CVideoCnvInfo::Init()
{
    std::memset(&m_mediaInfo, 0, sizeof m_mediaInfo);
    SetRectEmpty(&m_rcPreview);
    InitCnvParams(m_cnvParams);
    m_pVideoCompressors.reset(new CFilterCategoryList(CLSID_VideoCompressorCategory));
    m_pAudioCompressors.reset(new CFilterCategoryList(CLSID_AudioCompressorCategory));
}
