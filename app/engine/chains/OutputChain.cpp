// The steps the output chains share: naming the file, the File Writer, the two-try connection
// and the compressor preselection.
#include "app/engine/chains/OutputChain.h"

#include "base/log/StepLog.h"
#include "app/engine/graph/FilterCategoryList.h"
#include "app/engine/graph/FilterStep.h"
#include "base/TextConvert.h"

void PreselectCompressors(const OutputChainContext& context)
{
    if (context.videoCompressors) {
        // The order is the preference: the loop stops at the first name the list can select, so
        // divx is asked for only when ffdshow was not found.
        for (const char* name : {"ffdshow", "divx", "xvid", "indeo"})
            if (context.videoCompressors->SelectByName(name, false))
                break;
    }
    if (context.audioCompressors) {
        // The narrower name goes first; plain "MPEG" is only the fallback.
        for (const char* name : {"MPEG Layer-3", "MPEG"})
            if (context.audioCompressors->SelectByName(name, false))
                break;
    }
}

HRESULT ConnectTwoTries(ICaptureGraphBuilder2* builder, const char* where, const char* typedCall, const GUID* type,
                        IUnknown* from, IBaseFilter* via, IBaseFilter* to)
{
    // Any success code ends the function here, so a partial success is handed on as it is and gets
    // no second try.
    HRESULT hr = builder->RenderStream(NULL, NULL, from, via, to);
    if (SUCCEEDED(hr))
        return hr;
    // The first HRESULT is dropped: the caller sees only the result of the typed try.
    return LogFailedStep(builder->RenderStream(NULL, type, from, via, to), where, typedCall);
}

// The chain keeps references and plain pointers and takes no COM reference, so the context and
// what it points to must outlive it. Because m_cnvParams is a reference, what a chain writes there
// changes the caller's block.
COutputChain::COutputChain(const OutputChainContext& context)
    : m_context(context),
      m_pGraph(context.graph),
      m_pBuilder(context.builder),
      m_cnvParams(context.params),
      m_mediaInfo(context.mediaInfo),
      m_dstFile(context.dstFile),
      m_pVideoCompressors(context.videoCompressors),
      m_pAudioCompressors(context.audioCompressors)
{
}

void COutputChain::NoteOutputFile()
{
    // Calling an empty std::function would throw, so a context without the callback is passed
    // over.
    if (m_context.noteOutputFile)
        m_context.noteOutputFile();
}

HRESULT COutputChain::NameOutputFile(const char* where, IBaseFilter* fileWriterFilter)
{
    // The notice goes out before either naming path, so it has been given even when SetFileName
    // then fails.
    NoteOutputFile();
    CComRef<IFileSinkFilter2> pFileWriterConfig;
    if (SUCCEEDED(fileWriterFilter->QueryInterface(IID_IFileSinkFilter2, (void**)&pFileWriterConfig)) &&
        pFileWriterConfig) {
        HRESULT hr = KV_STEP_IN(where, pFileWriterConfig->SetFileName(CT2W(m_dstFile), NULL));
        if (FAILED(hr))
            return hr;
        // Without this mode the File Writer opens an existing file and keeps its old tail when the
        // new output is shorter.
        return KV_STEP_IN(where, pFileWriterConfig->SetMode(AM_FILE_OVERWRITE));
    }
    // A writer without the mode still has to know its file, or the graph writes nowhere.
    CComRef<IFileSinkFilter> pFileSinkConfig;
    HRESULT hr = KV_STEP_IN(where, fileWriterFilter->QueryInterface(IID_IFileSinkFilter, (void **)&pFileSinkConfig));
    if (FAILED(hr))
        return hr;
    return KV_STEP_IN(where, pFileSinkConfig->SetFileName(CT2W(m_dstFile), NULL));
}

HRESULT COutputChain::AddFileWriter(const char* where, CComRef<IBaseFilter>& fileWriterFilter)
{
    // FinishOutputChain later looks the writer up by this graph name, so it must match the rows of
    // the chain table.
    return KV_ADD_FILTER(where, m_pGraph, CLSID_FileWriter, fileWriterFilter, L"File Writer");
}

HRESULT COutputChain::AddNamedFileWriter(const char* where, CComRef<IBaseFilter>& fileWriterFilter)
{
    const HRESULT hr = AddFileWriter(where, fileWriterFilter);
    // Naming dereferences the filter, so it is reached only once the filter was created and added.
    return FAILED(hr) ? hr : NameOutputFile(where, fileWriterFilter);
}

HRESULT COutputChain::ConnectTwoTries(const char* where, const char* typedCall, const GUID* type, IUnknown* from,
                                      IBaseFilter* via, IBaseFilter* to)
{
    // The leading :: is needed: a bare name would find this six-parameter member instead of the
    // free function that takes the builder.
    return ::ConnectTwoTries(m_pBuilder, where, typedCall, type, from, via, to);
}
