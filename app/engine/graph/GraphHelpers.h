// Stateless helpers over a caller's DirectShow graph and filters: connection tests, pin
// lookup, pruning behind a filter, emptying a graph and a filter's property pages.
// They report through their results only: no log lines, no exceptions.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "base/ComRef.h"
#include "base/MediaTypes.h"

// True as soon as one pin of either direction has a peer; false for a null filter.
bool IsFilterConnected(IBaseFilter* filter);

// The index-th input (output) pin in enumeration order, connected or not; null past the end.
CComRef<IPin> GetInPin(IBaseFilter* filter, int index);
CComRef<IPin> GetOutPin(IBaseFilter* filter, int index);

// Disconnects every connected pin of the filter: the peer first, then the pin.
void DisconnectFilterPins(IFilterGraph* graph, IBaseFilter* filter);

// Removes every filter reachable downstream of the filter's outputs, each after everything
// behind it; with removeSelf the filter itself is then disconnected and removed. A filter
// shared by two paths goes with the first path that reaches it.
void RemoveDownstream(IFilterGraph* graph, IBaseFilter* filter, bool removeSelf);

// Removes, again and again, every filter other than the two kept ones that has a connected
// input and no connected output: a renderer a render placed beside the kept filters, then
// whatever fed only that renderer. The filters that lead into the kept ones stay.
void RemoveDeadEnds(IFilterGraph* graph, IBaseFilter* keepA, IBaseFilter* keepB);

// Whether any output pin in the graph carries the major type: connected with it, or offering
// it while unconnected. Tells a stream the render left aside from one it never found.
bool GraphHasStreamOfType(IFilterGraph* graph, REFGUID majorType);

// Connects the first unconnected output pin in the graph that offers the major type to the
// filter's first input, through whatever the graph's intelligent connect puts between them.
// A render of a whole file backs a stream out when anything behind the filter fails, a
// renderer the render wanted after it included, and a conversion needs no renderer. With no
// such pin, a pin carrying the type straight into a renderer (a render that went round the
// filter) is taken from it, the renderer removed, and *rerouted set. S_FALSE when the
// filter's input already has a peer or no pin qualifies; otherwise the connection's result.
[[nodiscard]] HRESULT ConnectLeftStream(IGraphBuilder* graph, REFGUID majorType, IBaseFilter* filter, bool* rerouted = nullptr);

// While on, the graph's intelligent connect passes over the video renderers that present
// through DirectDraw or Direct3D (the default renderer and the mixing renderers) and takes
// the plain one instead. A conversion removes whatever renderer its render put behind the own
// filters, and under Wine the others cost up to a second or more to make. Both set the
// graph's site (off to one that refuses nothing); the result of IObjectWithSite::SetSite.
HRESULT PassOverDirect3DRenderers(IGraphBuilder* graph, bool on);


// Disconnects and removes every filter; S_OK for a null graph, else the first failure.
[[nodiscard]] HRESULT RemoveAllFilters(IFilterGraph* graph);

// A modal property frame over the filter's pages, owned by owner; nothing for a filter
// without ISpecifyPropertyPages or whose pages cannot be listed.
void ShowFilterPropertyPages(HWND owner, IBaseFilter* filter);
