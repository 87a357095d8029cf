// The memory allocator and its samples: sizes and alignment, waits that end on a free sample
// or on Decommit, an allocator kept alive by its outstanding samples, and the sample's
// properties, cleared when it comes back.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <vector>

#include "platform/dshow/dshow_base.h"

namespace {

// Gives each test a fresh, uncommitted allocator. SetProperties writes what was really granted to
// actual, which can differ from the request.
struct AllocatorFixture : ::testing::Test {
    void SetUp() override { ASSERT_EQ(S_OK, CMemAllocator::Create(&alloc)); }
    void TearDown() override
    {
        // A test that releases the allocator itself must set alloc to null, or it would be
        // released twice here.
        if (alloc)
            alloc->Release();
    }
    HRESULT Size(long count, long bytes, long align = 1, long prefix = 0)
    {
        ALLOCATOR_PROPERTIES want = {count, bytes, align, prefix};
        return alloc->SetProperties(&want, &actual);
    }
    IMemAllocator *alloc = nullptr;
    ALLOCATOR_PROPERTIES actual = {};
};

struct WaitArgs {
    IMemAllocator *alloc;
    HRESULT hr;
};

// Thread body that blocks in GetBuffer, since flags 0 mean wait without limit. It gives a sample
// straight back, so the buffer is free again for the caller's next round. The WaitArgs live on the
// caller's stack and must outlast the thread; hr is read after the thread has ended.
DWORD WINAPI WaitForBuffer(LPVOID param)
{
    WaitArgs *args = static_cast<WaitArgs *>(param);
    IMediaSample *sample = nullptr;
    args->hr = args->alloc->GetBuffer(&sample, nullptr, nullptr, 0);
    if (sample)
        sample->Release();
    return 0;
}

}  // namespace

TEST_F(AllocatorFixture, PropertiesAreCheckedAndBuffersAligned)
{
    IMediaSample *sample = nullptr;
    // Commit has nothing to allocate until a count and size are set.
    EXPECT_EQ(VFW_E_SIZENOTSET, alloc->Commit());
    // Neither 0 nor 3 is a power of two, so both alignments are refused.
    EXPECT_EQ(VFW_E_BADALIGN, Size(2, 100, 0));
    EXPECT_EQ(VFW_E_BADALIGN, Size(2, 100, 3));
    ASSERT_EQ(S_OK, Size(3, 100, 16, 8));
    EXPECT_EQ(3, actual.cBuffers);
    // The request of 8 + 100 = 108 bytes is rounded up to 112, and taking off the prefix leaves
    // 104 usable bytes.
    EXPECT_EQ(104, actual.cbBuffer);  // 8 + 104 fill seven 16-byte units
    EXPECT_EQ(VFW_E_NOT_COMMITTED, alloc->GetBuffer(&sample, nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, alloc->Commit());
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, Size(3, 100));
    std::vector<IMediaSample *> out;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(S_OK, alloc->GetBuffer(&sample, nullptr, nullptr, 0));
        BYTE *bits = nullptr;
        ASSERT_EQ(S_OK, sample->GetPointer(&bits));
        // The prefix lies in front of the pointer handed out, so the aligned address is 8 bytes
        // below bits.
        EXPECT_EQ(0u, (uintptr_t(bits) - 8) % 16);
        EXPECT_EQ(104, sample->GetSize());
        out.push_back(sample);
    }
    // All three buffers are out. Without AM_GBF_NOWAIT this call would block the test for good.
    EXPECT_EQ(VFW_E_TIMEOUT, alloc->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT));
    out.back()->Release();
    out.pop_back();
    ASSERT_EQ(S_OK, alloc->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT));
    out.push_back(sample);
    alloc->Decommit();
    // Decommit alone does not permit a new size: the samples still out use the old memory. Once
    // the last one is back, the same call succeeds.
    EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, Size(2, 50));
    for (IMediaSample *s : out)
        s->Release();
    EXPECT_EQ(S_OK, Size(2, 50));
}

TEST_F(AllocatorFixture, WaitForABufferEndsOnReleaseOrDecommit)
{
    ASSERT_EQ(S_OK, Size(1, 64));
    ASSERT_EQ(S_OK, alloc->Commit());
    // The first round ends the wait by returning the sample, the second by decommitting while the
    // sample is still held.
    for (bool decommit : {false, true}) {
        IMediaSample *held = nullptr;
        ASSERT_EQ(S_OK, alloc->GetBuffer(&held, nullptr, nullptr, 0));
        // E_PENDING is neither of the expected results, so a thread that never wrote hr would be
        // noticed.
        WaitArgs args = {alloc, E_PENDING};
        HANDLE thread = CreateThread(nullptr, 0, WaitForBuffer, &args, 0, nullptr);
        ASSERT_TRUE(thread);
        // A timeout is the wanted result here: the thread is still waiting after 100 ms.
        EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(thread, 100));  // no buffer free
        if (decommit)
            alloc->Decommit();
        else
            held->Release();
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
        CloseHandle(thread);
        EXPECT_EQ(decommit ? VFW_E_NOT_COMMITTED : S_OK, args.hr);
        // In this round the sample goes back after Decommit, so its return cannot be what woke the
        // thread.
        if (decommit)
            held->Release();
    }
}

TEST_F(AllocatorFixture, OutstandingSampleKeepsTheAllocatorAlive)
{
    ASSERT_EQ(S_OK, Size(2, 32));
    ASSERT_EQ(S_OK, alloc->Commit());
    IMediaSample *sample = nullptr;
    ASSERT_EQ(S_OK, alloc->GetBuffer(&sample, nullptr, nullptr, 0));
    alloc->Decommit();
    // Drops the test's own reference; from here the outstanding sample is what keeps the allocator
    // and its memory.
    alloc->Release();
    alloc = nullptr;
    BYTE *bits = nullptr;
    ASSERT_EQ(S_OK, sample->GetPointer(&bits));
    // Index 31 is the last byte of the 32-byte buffer.
    bits[31] = 0x5A;  // the memory is still there
    EXPECT_EQ(0u, sample->Release());
}

TEST_F(AllocatorFixture, SamplePropertiesAndTheirResetOnReturn)
{
    ASSERT_EQ(S_OK, Size(1, 32));
    ASSERT_EQ(S_OK, alloc->Commit());
    IMediaSample *sample = nullptr;
    ASSERT_EQ(S_OK, alloc->GetBuffer(&sample, nullptr, nullptr, 0));
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
    REFERENCE_TIME t0 = 100, t1 = 200;
    // A null stop sets the start alone, which GetTime reports with a success code of its own.
    sample->SetTime(&t0, nullptr);
    EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &stop));
    EXPECT_EQ(100, start);
    sample->SetTime(&t0, &t1);
    EXPECT_EQ(S_OK, sample->GetTime(&start, &stop));
    EXPECT_EQ(200, stop);
    // One byte more than the 32-byte buffer holds; 7 fits and is the length that GetProperties
    // reports below.
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(33));
    EXPECT_EQ(S_OK, sample->SetActualDataLength(7));
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(TRUE);
    LONGLONG m0 = 5, m1 = 6;
    sample->SetMediaTime(&m0, &m1);
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    const BYTE format[18] = {1, 0, 2};
    ASSERT_TRUE(type.SetFormat(format, sizeof(format)));
    ASSERT_EQ(S_OK, sample->SetMediaType(&type));

    IMediaSample2 *sample2 = nullptr;
    ASSERT_EQ(S_OK, sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&sample2)));
    AM_SAMPLE2_PROPERTIES props = {};
    ASSERT_EQ(S_OK, sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE *>(&props)));
    EXPECT_EQ(7, props.lActual);
    EXPECT_EQ(32, props.cbBuffer);
    // One flag for each property set above, except the media time, which has no flag in this set.
    const DWORD expected =
        AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TYPECHANGED;
    EXPECT_EQ(expected, props.dwSampleFlags);
    ASSERT_NE(nullptr, props.pMediaType);
    EXPECT_EQ(18u, props.pMediaType->cbFormat);
    // The other fields stay as GetProperties filled them, so the pointer is the one change that
    // can cause the refusal.
    props.pbBuffer = nullptr;  // the buffer cannot be swapped
    EXPECT_EQ(E_INVALIDARG, sample2->SetProperties(sizeof(props), reinterpret_cast<const BYTE *>(&props)));
    sample2->Release();

    AM_MEDIA_TYPE *copy = nullptr;
    ASSERT_EQ(S_OK, sample->GetMediaType(&copy));
    EXPECT_TRUE(copy->subtype == MEDIASUBTYPE_PCM);
    DeleteMediaType(copy);

    EXPECT_EQ(0u, sample->Release());
    // The allocator has a single buffer, so this is the same sample again and anything left from
    // its first use would show.
    ASSERT_EQ(S_OK, alloc->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
    EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&m0, &m1));
    EXPECT_EQ(S_FALSE, sample->IsSyncPoint());
    EXPECT_EQ(S_FALSE, sample->IsDiscontinuity());
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&copy));
    // The length is back at the full buffer size, not at the 7 bytes set earlier.
    EXPECT_EQ(32, sample->GetActualDataLength());
    sample->Release();
}
