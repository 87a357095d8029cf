// Media type records as COM hands them out: the format block and the object in a type are
// the holder's to free, and a record allocated by a callee is freed with its contents.
#pragma once

#include <windows.h>
#include <strmif.h>

// Frees the format block and releases the object; the record itself stays.
void WINAPI FreeMediaType(AM_MEDIA_TYPE &mt);
// Frees a record the platform allocated (GetFormat, GetStreamCaps, enumerators), contents
// first; null is allowed.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE *pmt);
// A deep copy in new task memory, or null.
AM_MEDIA_TYPE *WINAPI CreateMediaType(const AM_MEDIA_TYPE *pSrc);
// Copies the record and a new format block; AddRefs the object.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE *pmtTarget, const AM_MEDIA_TYPE *pmtSource);
