// The navigator's streaming thread: reads the requested piece's cells block by block, splits
// the packs and hands the chosen streams out at the disc's pace, raising chapter, time and
// end-of-title events on the way.
#include "platform/wine/dvdnav/DvdNavigator.h"

#include <dvdevcod.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
// Sample times of every piece start here.
constexpr REFERENCE_TIME kPieceStart = kUnitsPerSecond;
// Between a jump and the first sample of the piece.
constexpr ULONGLONG kLeadMs = 500;
// A jump or a stop is noticed between reads, so a read stays short at 16 blocks.
constexpr uint32_t kBlocksPerRead = 16;

// Turns 90 kHz MPEG clock ticks into 100 ns units, a factor of 10000000 / 90000 = 1000 / 9.
// Multiplying first keeps the precision: 45000 ticks become 5000000, half a second.
REFERENCE_TIME PtsToTime(int64_t pts)
{
    return pts * 1000 / 9;
}

}  // namespace

HRESULT CDvdNavigator::StartStreaming()
{
    if (m_hThread)
        return S_OK;
    // Cleared before the thread exists, because a flag left over from the last stop would make
    // StreamLoop return at once.
    InterlockedExchange(&m_leave, 0);
    m_hThread = CreateThread(nullptr, 0, StreamThread, this, 0, nullptr);
    return m_hThread ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

// Ends the thread and waits for it, so afterwards nothing delivers on the pins. Without a thread
// it does nothing, which lets both FilterStop and the destructor call it.
void CDvdNavigator::StopStreaming()
{
    if (!m_hThread)
        return;
    InterlockedExchange(&m_leave, 1);
    // The thread may be in an endless wait, idle or paused, and would not look at m_leave without
    // this signal.
    SetEvent(m_hWake);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    // A jump may have begun a flush that the thread left before ending. With the thread gone it is
    // ended here, or the pins downstream would stay in flush.
    CAutoLock flush(&m_flushLock);
    if (m_flushing) {
        for (CDvdNavPin *pin : {m_pVideo.get(), m_pAudio.get(), m_pSubpicture.get()}) {
            if (pin->IsConnected())
                pin->DeliverEndFlush();
        }
        m_flushing = false;
    }
}

// CoUninitialize has to pair with a successful CoInitializeEx only. The raw object pointer stays
// valid because StopStreaming, which the destructor calls, waits for this thread.
DWORD WINAPI CDvdNavigator::StreamThread(LPVOID param)
{
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<CDvdNavigator *>(param)->StreamLoop();
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    return 0;
}

// Each piece carries the generation it was started with. Jump raises the counter, so a mismatch
// tells the thread that its piece has been replaced.
bool CDvdNavigator::Interrupted(LONG generation) const
{
    return m_leave != 0 || m_generation != generation;
}

// Returns true once the due time has come and the filter is running, false when the piece is to be
// abandoned. Each wake-up only leads to a new look at all conditions, since Jump, Run, Pause and
// the stop share one event. While paused the wait has no timeout and relies on Run to signal.
bool CDvdNavigator::WaitUntil(ULONGLONG dueMs, LONG generation)
{
    for (;;) {
        if (Interrupted(generation))
            return false;
        const ULONGLONG now = GetTickCount64();
        if (now >= dueMs && m_State == State_Running)
            return true;
        WaitForSingleObject(m_hWake, m_State == State_Running ? DWORD(dueMs - now) : INFINITE);
    }
}

// Runs on the streaming thread before the first sample of a piece. The flush lock keeps Jump from
// beginning a flush halfway through. Each connected pin gets a new segment even when no flush was
// pending, as on the first piece after a start.
void CDvdNavigator::EndJumpFlush()
{
    CAutoLock flush(&m_flushLock);
    for (CDvdNavPin *pin : {m_pVideo.get(), m_pAudio.get(), m_pSubpicture.get()}) {
        if (!pin->IsConnected())
            continue;
        if (m_flushing)
            pin->DeliverEndFlush();
        pin->DeliverNewSegment(0, MAXLONGLONG, 1.0);
    }
    m_flushing = false;
}

void CDvdNavigator::StreamLoop()
{
    // Local to the thread, so a restarted thread takes up the current request again if its
    // generation is not 0.
    LONG seen = 0;
    while (!m_leave) {
        PlayRequest request;
        LONG generation = 0;
        {
            // Jump writes both values under this lock. Reading them together keeps a new request
            // from being paired with an old generation.
            CAutoLock state(&m_stateLock);
            generation = m_generation;
            request = m_request;
        }
        // Nothing new, or a request to stop (title 0): sleep until signalled. The event is
        // auto-reset and keeps a signal set before the wait, so a jump made just before it is not
        // missed.
        if (generation == seen || request.title == 0) {
            seen = generation;
            WaitForSingleObject(m_hWake, INFINITE);
            continue;
        }
        seen = generation;
        PlayPiece(request, generation);
    }
}

// Gives the pin for a packet, or null to drop it. The selection is read anew for each packet, so a
// change of stream takes effect without a jump. Audio must match both the selected number and the
// format the title states for it: with stream 1 of format 4, only LPCM packets numbered 1 pass.
CDvdNavPin *CDvdNavigator::RouteOf(const kv::DvdPacket &packet, const KvDvdTitle &title)
{
    CAutoLock state(&m_stateLock);
    const uint32_t format = m_audioStream < title.audioStreams ? title.audioFormat[m_audioStream] : 0;
    switch (packet.kind) {
    case kv::DvdStreamKind::Video:
        return m_pVideo.get();
    case kv::DvdStreamKind::Ac3:
        return format == 0 && packet.number == m_audioStream ? m_pAudio.get() : nullptr;
    case kv::DvdStreamKind::Mpeg:
        return (format == 2 || format == 3) && packet.number == m_audioStream ? m_pAudio.get() : nullptr;
    case kv::DvdStreamKind::Lpcm:
        return format == 4 && packet.number == m_audioStream ? m_pAudio.get() : nullptr;
    case kv::DvdStreamKind::SubPicture:
        return m_subpictureOn && packet.number == m_subpictureStream ? m_pSubpicture.get() : nullptr;
    default:
        return nullptr;
    }
}

// Plays from the requested chapter or time to the end of the title, unless a jump or stop cuts it
// short. An interrupted piece leaves quietly, without touching the domain, because the state then
// belongs to the newer request.
void CDvdNavigator::PlayPiece(const PlayRequest &request, LONG generation)
{
    std::wstring folder;
    KvDvdTitle title;
    BOOL timeEvents = FALSE;
    {
        // The title is copied so that the long reading below needs no lock and no pointer into the
        // layout. The time event option is also taken once, so a change applies from the next
        // piece.
        CAutoLock state(&m_stateLock);
        const KvDvdTitle *t = Title(request.title);
        if (!t)
            return;
        title = *t;
        folder = m_folder;
        timeEvents = m_timeEvents;
    }
    std::unique_ptr<KvDvdTitleCells> cells(new (std::nothrow) KvDvdTitleCells);
    uint64_t vobs = 0;
    if (!cells || KvDvdReadTitleCells(folder.c_str(), request.title, cells.get()) != 0 ||
        !(vobs = KvDvdOpenVobs(folder.c_str(), cells->titleSet))) {
        Raise(EC_DVD_ERROR, DVD_ERROR_InvalidDVD1_0Disc, 0);
        return;
    }

    // The first cell of the piece, and the title time where that cell begins.
    uint32_t c = 0;
    REFERENCE_TIME cellStart = 0;
    if (request.chapter) {
        while (c < cells->cells && cells->cell[c].chapter < request.chapter)
            cellStart += cells->cell[c++].duration;
    } else {
        // A time on a cell boundary belongs to the later cell. With cells of 5, 10 and 10 s, a
        // request for 12 s stops at the second cell with cellStart 5 s, and a request for 5 s does
        // too.
        while (c < cells->cells && cellStart + cells->cell[c].duration <= request.time)
            cellStart += cells->cell[c++].duration;
    }
    const REFERENCE_TIME skipUntil = request.chapter ? cellStart : request.time;

    // Has to come before the first Send, since pins still in flush would refuse the samples.
    EndJumpFlush();
    const ULONG flags = TimecodeFlags(title);
    const ULONG fps = TimecodeFps(title);
    std::vector<uint8_t> blocks(size_t(kBlocksPerRead) * KV_DVD_BLOCK_BYTES);
    std::vector<kv::DvdPacket> packets;
    ULONGLONG pieceWall = 0;
    int64_t pieceBase = -1;   // continuous PTS of the piece's first VOBU
    int64_t ptsOffset = 0;    // makes PTS continuous over a VOBU whose start jumps
    int64_t lastVobuEnd = -1;
    REFERENCE_TIME pieceTitleStart = 0;
    REFERENCE_TIME lastSecond = -1;
    ULONG chapter = 0;
    bool skipping = true;
    bool refused[3] = {false, false, false};
    bool first[3] = {true, true, true};

    for (; c < cells->cells; cellStart += cells->cell[c++].duration) {
        const KvDvdCell &cell = cells->cell[c];
        if (cell.chapter != chapter) {
            chapter = cell.chapter;
            {
                // Checked under the lock, so an old piece cannot overwrite the chapter once Jump
                // has moved the generation. The break leads to the close and the second check
                // after the loop.
                CAutoLock state(&m_stateLock);
                if (Interrupted(generation))
                    break;
                m_chapter = chapter;
                // Where the piece or chapter begins: what the location says at its event.
                m_titleTime = cellStart > skipUntil ? cellStart : skipUntil;
            }
            Raise(EC_DVD_CHAPTER_START, LONG_PTR(chapter));
            if (!pieceWall)
                pieceWall = GetTickCount64() + kLeadMs;
        }
        int64_t cellFirstVobu = -1;
        for (uint32_t sector = cell.firstSector; sector <= cell.lastSector; sector += kBlocksPerRead) {
            if (Interrupted(generation)) {
                KvDvdCloseVobs(vobs);
                return;
            }
            // The last read of a cell is cut to what is left: sectors 100 to 120 are read as 16
            // blocks and then 5.
            const uint32_t want = cell.lastSector - sector + 1 < kBlocksPerRead ? cell.lastSector - sector + 1 : kBlocksPerRead;
            const int read = KvDvdReadVobBlocks(vobs, sector, want, blocks.data());
            if (read <= 0) {
                KvDvdCloseVobs(vobs);
                Raise(EC_DVD_ERROR, DVD_ERROR_InvalidDVD1_0Disc, 0);
                return;
            }
            for (int b = 0; b < read; ++b) {
                if (!kv::SplitDvdPack(blocks.data() + size_t(b) * KV_DVD_BLOCK_BYTES, KV_DVD_BLOCK_BYTES, packets))
                    continue;
                for (const kv::DvdPacket &packet : packets) {
                    uint32_t vobuStart = 0, vobuEnd = 0;
                    if (kv::ReadVobuTimes(packet, &vobuStart, &vobuEnd)) {
                        // Joins clocks that restart between VOBUs. If the last one ended at 900000
                        // and the next starts at 0, the offset becomes 900000 and a packet stamped
                        // 3000 counts as 903000. Skipped VOBUs are tracked too.
                        if (lastVobuEnd >= 0 && int64_t(vobuStart) + ptsOffset != lastVobuEnd)
                            ptsOffset = lastVobuEnd - int64_t(vobuStart);
                        lastVobuEnd = int64_t(vobuEnd) + ptsOffset;
                        if (cellFirstVobu < 0)
                            cellFirstVobu = vobuStart;
                        const REFERENCE_TIME vobuTitleEnd = cellStart + PtsToTime(int64_t(vobuEnd) - cellFirstVobu);
                        // VOBUs that end by the requested time are passed over, so play starts
                        // with the one containing it. For 12 s, a VOBU spanning 11.5 to 12.5 s is
                        // the first played and pieceTitleStart is 11.5 s. Once pieceBase is set,
                        // nothing is skipped again.
                        skipping = pieceBase < 0 && vobuTitleEnd <= skipUntil;
                        if (!skipping && pieceBase < 0) {
                            pieceBase = int64_t(vobuStart) + ptsOffset;
                            pieceTitleStart = cellStart + PtsToTime(int64_t(vobuStart) - cellFirstVobu);
                        }
                        continue;
                    }
                    if (skipping || pieceBase < 0)
                        continue;
                    CDvdNavPin *pin = RouteOf(packet, title);
                    const int index = pin == m_pVideo.get() ? 0 : pin == m_pAudio.get() ? 1 : 2;
                    if (!pin || !pin->IsConnected() || refused[index])
                        continue;
                    REFERENCE_TIME sampleTime = 0;
                    if (packet.hasPts) {
                        // With a base of 900000, a packet at 945000 gets 1.5 s and is due 500 ms
                        // after pieceWall. Starting at one second leaves room for packets stamped
                        // slightly before the base.
                        sampleTime = kPieceStart + PtsToTime(packet.pts + ptsOffset - pieceBase);
                        // Held at 0 because the value is cast to unsigned below.
                        const REFERENCE_TIME after = sampleTime > kPieceStart ? sampleTime - kPieceStart : 0;
                        if (!WaitUntil(pieceWall + ULONGLONG(after / 10000), generation)) {
                            KvDvdCloseVobs(vobs);
                            return;
                        }
                    }
                    const HRESULT hr = pin->Send(packet.payload, packet.size, packet.hasPts ? &sampleTime : nullptr, first[index]);
                    first[index] = false;
                    // A failure caused by a jump or stop ends the piece. Otherwise only this pin
                    // is left out until the next piece, and the others play on.
                    if (hr != S_OK) {
                        if (Interrupted(generation)) {
                            KvDvdCloseVobs(vobs);
                            return;
                        }
                        refused[index] = true;
                    }
                    // Only video moves the title clock, so the reported time does not hop between
                    // streams.
                    if (index == 0 && packet.hasPts) {
                        const REFERENCE_TIME titleTime = pieceTitleStart + sampleTime - kPieceStart;
                        {
                            CAutoLock state(&m_stateLock);
                            if (!Interrupted(generation))
                                m_titleTime = titleTime;
                        }
                        const REFERENCE_TIME second = titleTime / kUnitsPerSecond;
                        if (timeEvents && second != lastSecond && titleTime >= 0) {
                            lastSecond = second;
                            // At 25 frames a second, 3725.5 s gives 1 h, 2 min, 5 s and frame 12,
                            // the fraction being cut off.
                            DVD_HMSF_TIMECODE code = {BYTE(second / 3600), BYTE(second / 60 % 60), BYTE(second % 60),
                                                      BYTE(titleTime % kUnitsPerSecond * fps / kUnitsPerSecond)};
                            DWORD packed = 0;
                            std::memcpy(&packed, &code, sizeof(packed));
                            Raise(EC_DVD_CURRENT_HMSF_TIME, LONG_PTR(packed), LONG_PTR(flags));
                        }
                    }
                }
            }
        }
    }
    KvDvdCloseVobs(vobs);

    // The title has ended: playback stops, as a disc without post commands does.
    {
        // Tested and changed under one lock, so an outdated piece cannot stop the title that
        // replaced it.
        CAutoLock state(&m_stateLock);
        if (Interrupted(generation))
            return;
        m_domain = DVD_DOMAIN_Stop;
        m_title = m_chapter = 0;
    }
    Raise(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Stop);
}
