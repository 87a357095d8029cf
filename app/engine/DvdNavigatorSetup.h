// What the DVD analyser and the DVD manager share of the navigator: adding it to the graph
// with its folder and options, and answering its prompts (menus, stills, parental level).
#pragma once

#include <windows.h>
#include <dshow.h>

#include "base/ComRef.h"
#include "app/engine/DSGraphBase.h"

// Creates the navigator and adds it as "DVDNavigator"; when it answers IDvdControl2, gives it
// the folder (a failure is logged under `where` and returned), keeps the interface in the
// graph's m_pDvdControl and sets its options: no reset on stop, timecode events, the user's
// menu language. m_pDvdInfo takes IDvdInfo2 when answered.
[[nodiscard]] HRESULT AddDvdNavigator(CDSGraphBase& graph, const char* where, const char* dvdPath, CComRef<IBaseFilter>& dsDVD);

// Answers a button change in a menu (activate), a still (activate a still without buttons,
// end any other) and a parental-level question (accept). False for every other event.
bool AnswerNavigatorPrompt(IDvdControl2* control, long eventCode, LONG_PTR param1, DWORD domain);
