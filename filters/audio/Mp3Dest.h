// The MP3 file writer of Sonquill.ax: layer III frames in (an MP3 encoder's output), a plain
// MP3 byte stream out to the File Writer. The file opens with an info frame (Xing/Info) that
// tells players its length: space for it is kept when the first frame arrives, and it is
// written at end of stream and at Stop, through the File Writer's IStream. Where the
// downstream pin has no IStream (a tee), it is rewritten after every sample, so the file is
// whole at any time.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "filters/audio/mp3/Mp3Stream.h"
#include "platform/dshow/StreamDest.h"

class CMp3Dest : public CStreamDest {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);

private:
    CMp3Dest(LPUNKNOWN pUnk, HRESULT *phr);

    // Audio of the WAVE format tag 0x55 (MPEG layer III).
    HRESULT CheckInputType(const CMediaType *pmt) override;
    void StartFile() override;
    HRESULT WriteData(const BYTE *data, ULONG len) override;
    HRESULT FinishFile() override { return WriteInfoFrame(); }
    HRESULT WriteInfoFrame();

    kv::Mp3FrameTracker m_frames;
    ULONG m_infoBytes;  // the info frame's size, 0 until the first frame arrived
};
