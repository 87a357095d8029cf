// The File Writer: registered in place of the system's under its class id, with
// IFileSinkFilter2; a sample's start time is its byte offset; its input pin's IStream still
// reaches the file after the graph has stopped.
#include "tests/platform/wine/filters/StandInFixture.h"

using namespace kvtest;

namespace {

// One row of the registration test. The name becomes the suffix of the generated test's name, so
// it must be unique in the table and hold just letters, digits and underscores.
struct RegisteredCase {
    const char *name;
    const CLSID *clsid;
};

const RegisteredCase kRegistered[] = {
    {"FileWriter", &CLSID_FileWriter}, {"AviMux", &CLSID_AviDest},
    {"WavDest", &CLSID_WavDest},       {"InfTee", &CLSID_InfTee},
    {"LameMp3Encoder", &CLSID_LameMp3Encoder},
};

class StandInRegistration : public ::testing::TestWithParam<RegisteredCase> {};

TEST_P(StandInRegistration, ClassIdCreatesTheStandIn)
{
    CComScope com;
    const RegisteredCase &c = GetParam();
    LPOLESTR text = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(*c.clsid, &text));
    std::wstring key = L"CLSID\\" + std::wstring(text) + L"\\InprocServer32";
    // StringFromCLSID allocates the text, so it is freed here, after the key has taken its copy.
    CoTaskMemFree(text);
    WCHAR path[MAX_PATH] = {};
    // RegQueryValueW counts this size in bytes, not characters, hence sizeof(path) and not
    // MAX_PATH.
    LONG cb = sizeof(path);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), path, &cb));
    std::wstring server(path);
    // A search, not a comparison, so a bare file name and a full path both match.
    EXPECT_NE(std::wstring::npos, server.find(L"kvplatformfilters.ax"));

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void **>(filter.GetAddressOf())));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(*c.clsid, clsid));
}

INSTANTIATE_TEST_SUITE_P(Filters, StandInRegistration, ::testing::ValuesIn(kRegistered),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StandInTest, FileSinkFilter2KeepsNameAndMode)
{
    ComPtr<IBaseFilter> writer = Filter(CLSID_FileWriter, L"File Writer");
    ComPtr<IFileSinkFilter2> sink;
    ASSERT_EQ(S_OK, writer.As(&sink));
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(S_OK, writer.As(&flags));
    EXPECT_EQ(ULONG(AM_FILTER_MISC_FLAGS_IS_RENDERER), flags->GetMiscFlags());
    const std::wstring name = Widen(File("named.avi"));
    ASSERT_EQ(S_OK, sink->SetFileName(name.c_str(), nullptr));
    ASSERT_EQ(S_OK, sink->SetMode(AM_FILE_OVERWRITE));
    LPOLESTR got = nullptr;
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, sink->GetCurFile(&got, &mt));
    EXPECT_EQ(name, std::wstring(got));
    // GetCurFile hands over two allocations, the name and the media type's format block, and the
    // caller must free both.
    CoTaskMemFree(got);
    FreeMediaType(mt);
    DWORD mode = 0;
    EXPECT_EQ(S_OK, sink->GetMode(&mode));
    EXPECT_EQ(DWORD(AM_FILE_OVERWRITE), mode);
    EXPECT_EQ(E_INVALIDARG, sink->SetMode(0x10));
    EXPECT_EQ(E_POINTER, sink->SetFileName(nullptr, nullptr));
}

TEST_F(StandInTest, SampleTimesAreByteOffsetsAndTheStreamOutlivesStop)
{
    CMediaType stream;
    stream.SetType(&MEDIATYPE_Stream);
    stream.SetSubtype(&GUID_NULL);
    // A frame whose times span exactly its bytes: chunk(4, "EFGH") runs from 4 to 8.
    auto chunk = [](REFERENCE_TIME at, const char *text) {
        TestFrame f;
        f.start = at;
        f.stop = at + REFERENCE_TIME(strlen(text));
        f.data.assign(text, text + strlen(text));
        return f;
    };
    // Sent out of order on purpose. Plain appending would give EFGHABCDIJ; seeking to each start
    // time gives ABCDEFGHIJ.
    CTestSource *source = Source(stream, {chunk(4, "EFGH"), chunk(0, "ABCD"), chunk(8, "IJ")});
    const std::string path = File("bytes.bin");
    ComPtr<IBaseFilter> writer = Writer(path);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, writer.Get()));
    RunToCompletion();
    std::vector<uint8_t> file = ReadFileBytes(path);
    EXPECT_EQ("ABCDEFGHIJ", std::string(file.begin(), file.end()));

    ComPtr<IPin> in;
    ASSERT_EQ(S_OK, writer->FindPin(L"in", in.GetAddressOf()));
    ComPtr<IStream> out;
    ASSERT_EQ(S_OK, in.As(&out));
    LARGE_INTEGER at;
    at.QuadPart = 2;
    // Offset 2 lies inside the finished file, so the two bytes replace "CD" and the size stays 10.
    // A stream that truncated or appended would fail the checks below.
    ASSERT_EQ(S_OK, out->Seek(at, STREAM_SEEK_SET, nullptr));
    ULONG written = 0;
    ASSERT_EQ(S_OK, out->Write("zz", 2, &written));
    EXPECT_EQ(2u, written);
    STATSTG stat = {};
    ASSERT_EQ(S_OK, out->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(10u, stat.cbSize.QuadPart);
    // Read while the stream is still held, so the write must reach the file without waiting for
    // the last Release.
    file = ReadFileBytes(path);
    EXPECT_EQ("ABzzEFGHIJ", std::string(file.begin(), file.end()));
}

}  // namespace
