// The own filters' delivery and ranges, as every manager gives them once its graph is built.
#include "app/engine/conversion/CnvManagerBase.h"

#include "app/engine/model/CnvRules.h"
#include "base/log/StepLog.h"
#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/ISonquillConfig.h"

void CCnvManagerBase::SetOwnFilterDelivery(bool enable, const FilterRanges* ranges)
{
    if (!m_pGraph)
        return;
    CComRef<IBaseFilter> video, audio;
    m_pGraph->FindFilterByName(L"Vistrel", &video);
    m_pGraph->FindFilterByName(L"Sonquill", &audio);

    CComRef<IIPPVideoResizeConfig> videoConfig;
    if (video && SUCCEEDED(video->QueryInterface(IID_IIPPVideoResizeConfig, (void**)&videoConfig)) && videoConfig) {
        KV_NOTE(videoConfig->EnableDelivery(enable));
        if (enable && ranges)
            KV_NOTE(videoConfig->SetRange(ranges->videoStart, ranges->videoStop));
    }
    CComRef<ISonquillConfig> audioConfig;
    if (audio && SUCCEEDED(audio->QueryInterface(IID_ISonquillConfig, (void**)&audioConfig)) && audioConfig) {
        KV_NOTE(audioConfig->EnableDelivery(enable));
        if (enable && ranges)
            KV_NOTE(audioConfig->SetRange(ranges->audioStart, ranges->audioStop));
    }
    // Every stream of a conversion passes an own filter: the task ends once all have ended.
    ArmRangeEnd(enable && ranges && (videoConfig || audioConfig));
}
