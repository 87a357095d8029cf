// Public interface of the Lacquera user-interface library.
#pragma once

#include <windows.h>

#ifdef LACQUERA_BUILD
#define LQA_API __declspec(dllexport)
#else
#define LQA_API __declspec(dllimport)
#endif

extern "C" {

// Starts GDI+ for the library and keeps it until the matching lqaShutdown; nonzero on success.
LQA_API int WINAPI lqaStartup(DWORD reserved);
LQA_API void WINAPI lqaShutdown();

}
