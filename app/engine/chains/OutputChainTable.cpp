// Which output chain completes the graph of a file type, and the check every chain's result
// passes: the graph's file writer must be fed, or the conversion would report success and
// leave no file. A new output type is one row here and one chain file beside the others.
#include "app/engine/chains/OutputChain.h"

#include "app/engine/model/CnvRules.h"
#include "base/log/StepLog.h"
#include "app/engine/graph/GraphHelpers.h"

// The step name this file's log lines carry.
constexpr char kFinishCnvGraph[] = "CCnvManagerBase::FinishCnvGraph";

namespace {

bool HasConnectedInput(IBaseFilter* filter)
{
    CComRef<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return false;
    for (;;) {
        CComRef<IPin> pin;
        if (pins->Next(1, &pin, nullptr) != S_OK || !pin)
            return false;
        PIN_DIRECTION direction;
        CComRef<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT &&
            SUCCEEDED(pin->ConnectedTo(&peer)) && peer)
            return true;
    }
}

struct ChainRow {
    CnvChain chain;
    HRESULT (*finish)(const OutputChainContext&, IPin* videoPin, IPin* audioPin);
    bool preselectCompressors;  // the chain may take an installed compressor
    const wchar_t* writer;      // the graph name of the filter that writes the file
};

const ChainRow kChains[] = {
    {CnvChain::Avi, FinishAviGraph, true, L"File Writer"},
    {CnvChain::Mpeg, FinishMpegGraph, false, L"File Writer"},
    {CnvChain::Mp4, FinishMp4Graph, false, L"Mp4 Writer"},
    {CnvChain::Mkv, FinishMkvGraph, false, L"File Writer"},
    {CnvChain::Wmv, FinishWmvGraph, false, L"WMV"},
    {CnvChain::Wav, FinishWavGraph, false, L"File Writer"},
    {CnvChain::Mp3, FinishMp3Graph, false, L"File Writer"},
    {CnvChain::Flash, FinishFlashGraph, true, L"File Writer"},
};

}  // namespace

HRESULT FinishOutputChain(const OutputChainContext& context, IPin* videoPin, IPin* audioPin)
{
    const CnvChain chain = ChainForFileType(context.params.fileType);
    if (chain == CnvChain::None)
        return E_INVALIDARG;
    const ChainRow* row = nullptr;
    for (const ChainRow& candidate : kChains)
        if (candidate.chain == chain)
            row = &candidate;
    if (!row)
        return LogFailedStep(E_NOTIMPL, kFinishCnvGraph, "output chain of the file type");

    if (row->preselectCompressors)
        PreselectCompressors(context);
    const HRESULT hr = row->finish(context, videoPin, audioPin);
    if (FAILED(hr))
        return hr;
    CComRef<IBaseFilter> writer;
    if (FAILED(context.graph->FindFilterByName(row->writer, &writer)) || !HasConnectedInput(writer))
        return LogFailedStep(VFW_E_NOT_CONNECTED, kFinishCnvGraph, "the file's writer is fed by no stream");
    return hr;
}
