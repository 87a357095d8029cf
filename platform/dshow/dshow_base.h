// Our DirectShow base classes: include this one header.
//
//   CritSec.h         CCritSec, CAutoLock
//   ComBase.h         CBaseObject (object count), INonDelegatingUnknown, CUnknown (aggregation),
//                     GetInterface, DECLARE_IUNKNOWN, CSingleInterface<I>, LPFNNewCOMObject, NAME()
//   base/log/StepLog.h KV_STEP(call): one log line per failed step, HRESULT passed on unchanged
//   MediaType.h       CMediaType, FreeMediaType/DeleteMediaType/CreateMediaType/CopyMediaType,
//                     FourCCToGuid, FOURCCMap, DibRowBytes (format blocks from CoTaskMemAlloc)
//   MemAllocator.h    CMemAllocator (IMemAllocator), CMediaSample (IMediaSample2): samples in
//                     one block, waits on a condition variable
//   BaseFilter.h      CBaseFilter (GetPinCount/GetPin, NotifyEvent), CEnumPins
//   BasePin.h         CBasePin (CheckMediaType, GetMediaType, SetMediaType, Check/Complete/
//                     BreakConnect, Active/Inactive), CEnumMediaTypes,
//                     CBaseInputPin (IMemInputPin, CheckStreaming, SampleProps),
//                     CBaseOutputPin (DecideAllocator, DecideBufferSize, GetDeliveryBuffer,
//                     Deliver, DeliverEndOfStream/BeginFlush/EndFlush/NewSegment)
//   PosPassThru.h     CPosPassThru: IMediaSeeking answered by the upstream filter
//   TransformFilter.h CTransformFilter, CTransformInputPin ("XForm In"), CTransformOutputPin
//                     ("XForm Out", passes IMediaSeeking upstream)
//   OutputQueue.h     COutputQueue: delivery to the connected pin on a thread of its own
//   QueuedOutputPin.h CQueuedOutputPin: a transform output pin delivering through a queue
//   RefClock.h        CBaseReferenceClock (GetPrivateTime, monotonic GetTime, advise thread)
//   PersistStream.h   CPersistStream (version field "%011d " in UTF-16, WriteToStream,
//                     ReadFromStream, SizeMax), WriteInt/ReadInt
//   PropertyPage.h    CBasePropertyPage (dialog page from the module's resources)
//   FilterSetup.h     AMOVIESETUP_MEDIATYPE/PIN/FILTER, AMovieDllRegisterServer2,
//                     AMovieSetupRegisterServer/UnregisterServer/RegisterFilter
//   ClassFactory.h    CFactoryTemplate, g_Templates/g_cTemplates (defined by the module),
//                     g_hInst, CClassFactory, DllGetClassObject, DllCanUnloadNow, DllEntryPoint
//
// A filter module:
//
//   static const AMOVIESETUP_MEDIATYPE sudTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
//   static const AMOVIESETUP_PIN sudPins[] = {
//       {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudTypes},
//       {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudTypes}};
//   static const AMOVIESETUP_FILTER sudMine = {&CLSID_Mine, L"My filter", MERIT_DO_NOT_USE, 2, sudPins};
//
//   CFactoryTemplate g_Templates[] = {{L"Mine", &CLSID_Mine, CMine::CreateInstance, nullptr, &sudMine}};
//   int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
//
//   BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID pv) { return DllEntryPoint(h, reason, pv); }
//   STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
//   STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
//
// with DllGetClassObject and DllCanUnloadNow coming from the library (list all five in the
// module's .def file). Name kv_dshow first in the module's LIBS: oleaut32's import library
// also carries a DllGetClassObject, and the library must be searched before it.
// A transform filter:
//
//   class CMine : public CTransformFilter {
//   public:
//       static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);
//       HRESULT CheckInputType(const CMediaType *mtIn) override;
//       HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
//       HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
//       HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
//       HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut) override;  // S_FALSE skips
//   };
//
// Tests: tests/platform/dshow/DShowTestKit.h (target kv_dshow_testkit) has a test source, a
// recording test sink and a Wine graph fixture built on this layer.
//
// Threading: m_csFilter guards state changes and connection; m_csReceive is held by the
// streaming thread across Receive/EndOfStream and by Start/StopStreaming.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/CritSec.h"
#include "platform/dshow/ComBase.h"
#include "base/log/StepLog.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/MemAllocator.h"
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/BasePin.h"
#include "platform/dshow/PosPassThru.h"
#include "platform/dshow/TransformFilter.h"
#include "platform/dshow/OutputQueue.h"
#include "platform/dshow/QueuedOutputPin.h"
#include "platform/dshow/RefClock.h"
#include "platform/dshow/PersistStream.h"
#include "platform/dshow/PropertyPage.h"
#include "platform/dshow/FilterSetup.h"
#include "platform/dshow/ClassFactory.h"
