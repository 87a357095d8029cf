// The output chains: behind the source's video and audio pins, each file type's chain adds the
// encoders, the multiplexer and the writer of its file. A chain sees only its context, never
// the manager; the table of OutputChainTable.cpp says which chain serves which file type.
//
// Each chain logs a failed step as "\n<where> [ <call> ] - Failed: 0x%08X", returns that
// HRESULT at once and leaves the filters it added for the manager's Close.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <functional>
#include <string>

#include "app/engine/model/CnvParams.h"
#include "base/ComRef.h"

class CFilterCategoryList;
class ICompressorPages;

// What a chain works with, lent by the manager for the time of one graph's completion.
struct OutputChainContext {
    IFilterGraph2* graph;
    ICaptureGraphBuilder2* builder;
    CnvParams& params;  // the MP4 chain settles the 3GP codecs in it
    const CnvMediaInfo& mediaInfo;
    const std::string& dstFile;
    // A DVD task's byte-stream writers (WAV, MP3) feed a tee with a null renderer as well.
    bool dvdTask;
    CFilterCategoryList* videoCompressors;  // may be null
    CFilterCategoryList* audioCompressors;  // may be null
    ICompressorPages* compressorPages;      // null: a chosen compressor's pages are not shown
    // Called by the file-name step: the destination is about to be created or overwritten.
    std::function<void()> noteOutputFile;
};

// The chain of the parameters' file type, then the check that the file's writer is fed: no
// chain reports success for a graph that writes no file. E_INVALIDARG for a type that is no
// output, E_NOTIMPL for a type without a chain.
[[nodiscard]] HRESULT FinishOutputChain(const OutputChainContext& context, IPin* videoPin, IPin* audioPin);

// The chains of the table, one file each (OutputChains<Type>.cpp).
[[nodiscard]] HRESULT FinishAviGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin);
[[nodiscard]] HRESULT FinishWavGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin);
[[nodiscard]] HRESULT FinishMp3Graph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin);
[[nodiscard]] HRESULT FinishMpegGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin);
[[nodiscard]] HRESULT FinishMp4Graph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin);
[[nodiscard]] HRESULT FinishMkvGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin);
[[nodiscard]] HRESULT FinishFlashGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin);
[[nodiscard]] HRESULT FinishWmvGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin);

// The preselection of the chains that may take an installed compressor: the first of the
// known MPEG-4 video and MP3 audio compressors found in each list.
void PreselectCompressors(const OutputChainContext& context);

// The two-try connection of the graph builders: RenderStream without a media type, then once
// more with `type`; only the second failure is logged, as typedCall.
[[nodiscard]] HRESULT ConnectTwoTries(ICaptureGraphBuilder2* builder, const char* where, const char* typedCall,
                                      const GUID* type, IUnknown* from, IBaseFilter* via, IBaseFilter* to);

// The steps the chains share, over the context. The members carry the names the logged call
// texts use.
class COutputChain {
public:
    explicit COutputChain(const OutputChainContext& context);

    // The file-name step of every chain: the destination and overwrite mode through
    // IFileSinkFilter2, or the name alone through IFileSinkFilter.
    [[nodiscard]] HRESULT NameOutputFile(const char* where, IBaseFilter* fileWriterFilter);
    // Creates the File Writer and adds it as "File Writer".
    [[nodiscard]] HRESULT AddFileWriter(const char* where, CComRef<IBaseFilter>& fileWriterFilter);
    // Both: the File Writer added, then named.
    [[nodiscard]] HRESULT AddNamedFileWriter(const char* where, CComRef<IBaseFilter>& fileWriterFilter);
    [[nodiscard]] HRESULT ConnectTwoTries(const char* where, const char* typedCall, const GUID* type, IUnknown* from,
                                          IBaseFilter* via, IBaseFilter* to);
    // The destination is about to be written (see OutputChainContext::noteOutputFile).
    void NoteOutputFile();

    // The MP3 encoder filter, already in the graph, or null when none can be had
    // (Mp3EncoderSetup.cpp).
    CComRef<IBaseFilter> CreateMp3Encoder();
    // Sets up an MP3 encoder from the parameter block: its bit rate, or for an installed
    // compressor the output format nearest the bit rate.
    [[nodiscard]] HRESULT ChangeMp3Settings(IBaseFilter* pAudioEncodeFilter);

protected:
    const OutputChainContext& m_context;
    IFilterGraph2* const m_pGraph;
    ICaptureGraphBuilder2* const m_pBuilder;
    CnvParams& m_cnvParams;
    const CnvMediaInfo& m_mediaInfo;
    const std::string& m_dstFile;
    CFilterCategoryList* const m_pVideoCompressors;
    CFilterCategoryList* const m_pAudioCompressors;
};
