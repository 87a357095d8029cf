// CAviSplitter: an AVI splitter pulling from an IAsyncReader, for files of uncompressed RGB or
// SD DV video and PCM sound. It hands the stored bytes out without copies beyond the read, as
// the system's AVI splitter does on Windows; any other file is refused at connection, so the
// graph builder falls back to the next splitter.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/wine/filters/PullSplitter.h"

class CAviSplitter : public CPullSplitter {
public:
    CAviSplitter(LPUNKNOWN pUnk, HRESULT *phr);

    bool AcceptsSubtype(const GUID &subtype) const override { return subtype == MEDIASUBTYPE_Avi; }

protected:
    HRESULT MakePins(IAsyncReader *pReader, std::vector<std::unique_ptr<CPullStreamPin>> *pins) override;
};
