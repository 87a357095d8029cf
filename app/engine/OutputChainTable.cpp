// Which output chain completes the graph of a file type, and the check every chain's result
// passes: the graph's file writer must be fed, or the conversion would report success and
// leave no file.
#include "app/engine/CnvManagerBase.h"

#include "app/engine/CnvRules.h"
#include "app/engine/GraphHelpers.h"
#include "base/log/StepLog.h"

namespace {

// True as soon as one input pin has a peer; a null filter or one whose pins cannot be listed
// counts as unfed.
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

}  // namespace

HRESULT CCnvManagerBase::FinishOutputChain(int32_t fileType, IPin* videoPin, IPin* audioPin)
{
    using Finish = HRESULT (*)(CCnvManagerBase&, IPin*, IPin*);
    struct ChainRow {
        CnvChain chain;
        Finish finish;
        bool preselectCompressors;  // the chain may take an installed compressor
        const wchar_t* writer;      // the graph name of the filter that writes the file
    };
    // Each writer name must equal the name under which the chain adds its filter, as AddFileWriter
    // does with "File Writer"; otherwise a well-built graph would fail the check at the end. The
    // WAV and MP3 rows drop the video pin. A new chain needs a row here.
    static const ChainRow kChains[] = {
        {CnvChain::Avi, [](CCnvManagerBase& m, IPin* v, IPin* a) { return m.FinishAviGraph(v, a); }, true, L"File Writer"},
        {CnvChain::Mpeg, [](CCnvManagerBase& m, IPin* v, IPin* a) { return m.FinishMpegGraph(v, a); }, false, L"File Writer"},
        {CnvChain::Mp4, [](CCnvManagerBase& m, IPin* v, IPin* a) { return m.FinishMp4Graph(v, a); }, false, L"Mp4 Writer"},
        {CnvChain::Mkv, [](CCnvManagerBase& m, IPin* v, IPin* a) { return m.FinishMkvGraph(v, a); }, false, L"File Writer"},
        {CnvChain::Wmv, [](CCnvManagerBase& m, IPin* v, IPin* a) { return m.FinishWmvGraph(v, a); }, false, L"WMV"},
        {CnvChain::Wav, [](CCnvManagerBase& m, IPin*, IPin* a) { return m.FinishWavGraph(a); }, false, L"File Writer"},
        {CnvChain::Mp3, [](CCnvManagerBase& m, IPin*, IPin* a) { return m.FinishMp3Graph(a); }, false, L"File Writer"},
        {CnvChain::Flash, [](CCnvManagerBase& m, IPin* v, IPin* a) { return m.FinishFlashGraph(v, a); }, true, L"File Writer"},
    };

    const CnvChain chain = ChainForFileType(fileType);
    // A file type without a chain is the caller's error, while a chain without a row below is
    // reported as not implemented.
    if (chain == CnvChain::None)
        return E_INVALIDARG;
    const ChainRow* row = nullptr;
    for (const ChainRow& candidate : kChains)
        if (candidate.chain == chain)
            row = &candidate;
    if (!row)
        return LogFailedStep(E_NOTIMPL, KV_NAMED(CCnvManagerBase::FinishCnvGraph), "output chain of the file type");

    // Must come before the chain is built, because the chain reads the selected compressor while
    // adding its encoders.
    if (row->preselectCompressors) {
        const HRESULT init = KV_STEP_AS(CCnvManagerBase::FinishCnvGraph, InitAVCodecFilters());
        if (FAILED(init))
            return init;
    }
    const HRESULT hr = row->finish(*this, videoPin, audioPin);
    if (FAILED(hr))
        return hr;
    CComRef<IBaseFilter> writer;
    // A writer that cannot be found is treated like one with no input: both turn a chain that
    // reported success into a failure. Only the writer's input is examined, so one connected
    // stream satisfies the check.
    if (FAILED(m_pGraph->FindFilterByName(row->writer, &writer)) || !HasConnectedInput(writer))
        return LogFailedStep(VFW_E_NOT_CONNECTED, KV_NAMED(CCnvManagerBase::FinishCnvGraph),
                             "the file's writer is fed by no stream");
    // The chain's own success code is passed on unchanged.
    return hr;
}
