// CPersistStream: the exact stream layout (version field, then the object's data).
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstring>
#include <vector>

#include "platform/dshow/dshow_base.h"

namespace {

// An object persisting 8 bytes after the version field.
class CRecord : public CUnknown, public CPersistStream {
public:
    explicit CRecord(DWORD version) : CUnknown(NAME("Record"), nullptr), CPersistStream(nullptr, nullptr), m_version(version) {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override
    {
        // Only IPersistStream is added here; other interface ids go to the base class.
        if (riid == IID_IPersistStream)
            return GetInterface(static_cast<IPersistStream *>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID *p) override
    {
        *p = GUID_NULL;
        return S_OK;
    }
    HRESULT WriteToStream(IStream *s) override { return s->Write(values, sizeof(values), nullptr); }
    HRESULT ReadFromStream(IStream *s) override
    {
        ULONG got = 0;
        // A stream read can succeed with fewer bytes than asked for, so the count is checked too
        // and a short record becomes E_FAIL.
        HRESULT hr = s->Read(values, sizeof(values), &got);
        return FAILED(hr) ? hr : (got == sizeof(values) ? S_OK : E_FAIL);
    }
    // Counts the object's own 8 bytes only. GetSizeMax is expected to add the 24 bytes of the
    // version field, giving 32.
    int SizeMax() override { return sizeof(values); }
    DWORD GetSoftwareVersion() override { return m_version; }

    LONG values[2] = {0, 0};

private:
    DWORD m_version;
};

// Works only for streams made by CreateStreamOnHGlobal, since it reads the global memory block
// behind them.
std::vector<BYTE> StreamBytes(IStream *stream)
{
    HGLOBAL h = nullptr;
    GetHGlobalFromStream(stream, &h);
    STATSTG st = {};
    stream->Stat(&st, STATFLAG_NONAME);
    const BYTE *p = static_cast<const BYTE *>(GlobalLock(h));
    // The length comes from Stat because the memory block can be larger than the stream. The bytes
    // are copied before the block is unlocked.
    std::vector<BYTE> bytes(p, p + st.cbSize.QuadPart);
    GlobalUnlock(h);
    return bytes;
}

std::vector<BYTE> Utf16(const wchar_t *text)
{
    // Two bytes per character, as wchar_t has 16 bits on Windows, and no terminator: 12 characters
    // give 24 bytes.
    std::vector<BYTE> b(wcslen(text) * 2);
    memcpy(b.data(), text, b.size());
    return b;
}

TEST(PersistStream, SaveWritesVersionFieldThenDataAndLoadRestores)
{
    // The expected field is the version in decimal, filled with zeros to 11 digits and closed by a
    // space, so 7 becomes ten zeros, a 7 and the space.
    struct Case {
        DWORD version;
        const wchar_t *field;
    } cases[] = {{0, L"00000000000 "}, {7, L"00000000007 "}, {123456, L"00000123456 "}};
    for (const Case &c : cases) {
        CRecord rec(c.version);
        rec.values[0] = 0x11223344;
        // A negative value shows that the data is stored as raw bytes with the sign kept.
        rec.values[1] = -2;
        rec.SetDirty(TRUE);
        IStream *stream = nullptr;
        // TRUE makes the stream own its memory, which the last Release then frees.
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        ASSERT_EQ(S_OK, rec.Save(stream, TRUE));
        // S_FALSE means unchanged: saving with TRUE as the second argument cleared the flag set
        // above.
        EXPECT_EQ(S_FALSE, rec.IsDirty());

        std::vector<BYTE> bytes = StreamBytes(stream);
        // 12 characters of 2 bytes make 24, and two LONGs add 8.
        ASSERT_EQ(32u, bytes.size());
        std::vector<BYTE> field = Utf16(c.field);
        ASSERT_EQ(24u, field.size());
        EXPECT_TRUE(std::equal(field.begin(), field.end(), bytes.begin())) << c.version;
        EXPECT_EQ(0, memcmp(bytes.data() + 24, rec.values, 8));

        ULARGE_INTEGER max = {};
        EXPECT_EQ(S_OK, rec.GetSizeMax(&max));
        EXPECT_EQ(32u, max.QuadPart);

        CRecord back(c.version);
        LARGE_INTEGER zero = {};
        // Save leaves the position behind the last byte, so the stream is rewound or Load would
        // find nothing to read.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ASSERT_EQ(S_OK, back.Load(stream));
        EXPECT_EQ(0x11223344, back.values[0]);
        EXPECT_EQ(-2, back.values[1]);
        // FileVersion gives the number Load read from the stream; the data behind it would be
        // misplaced if the field had another length.
        EXPECT_EQ(c.version, back.FileVersion());
        stream->Release();
    }
}

TEST(PersistStream, SaveWithoutClearDirtyKeepsTheFlag)
{
    CRecord rec(0);
    rec.SetDirty(TRUE);
    IStream *stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    // With FALSE the object still counts as changed after a successful save, as for a copy saved
    // elsewhere.
    ASSERT_EQ(S_OK, rec.Save(stream, FALSE));
    EXPECT_EQ(S_OK, rec.IsDirty());
    stream->Release();
}

TEST(PersistStream, ReadIntRefusesDamagedOrShortFields)
{
    // A valid field is 12 characters: 11 for the number, where a minus sign takes one place, and a
    // closing space. The refused rows are expected to give 0 as well as the error.
    struct Case {
        const wchar_t *text;
        HRESULT hr;
        int value;
    } cases[] = {
        {L"00000000042 ", S_OK, 42},
        {L"-0000000001 ", S_OK, -1},
        {L"02147483647 ", S_OK, 2147483647},
        {L"0000000004X ", VFW_E_INVALID_FILE_FORMAT, 0},
        {L"000000000042", VFW_E_INVALID_FILE_FORMAT, 0},   // no terminating space
        {L"09999999999 ", VFW_E_INVALID_FILE_FORMAT, 0},  // beyond 32 bits
        {L"00000", VFW_E_INVALID_FILE_FORMAT, 0},         // stream ends early
    };
    for (const Case &c : cases) {
        IStream *stream = nullptr;
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        // Written without the string's terminator, so the last case really ends after 10 of the 24
        // bytes.
        stream->Write(c.text, ULONG(wcslen(c.text) * 2), nullptr);
        LARGE_INTEGER zero = {};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        // Starts as a failure, so the rows expecting S_OK prove that ReadInt sets the result on
        // success too.
        HRESULT hr = E_FAIL;
        int v = ReadInt(stream, hr);
        EXPECT_EQ(c.hr, hr) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
        stream->Release();
    }
}

TEST(PersistStream, LoadPassesOnAFailingVersionField)
{
    CRecord rec(0);
    IStream *stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    // The error of the version field comes back from Load as it is, not replaced by the result of
    // reading the data.
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, rec.Load(stream));  // empty stream
    stream->Release();
}

}  // namespace
