/*
 * Describes the sets of test devices and finds them again by exact name in a device list. Choose
 * ties these together: it makes the graph, looks up the indices in the manager's own list, stores
 * them and adds the source filters.
 */
#include "tests/app/engine/capture/CaptureTestKit.h"

#include <cstring>

namespace kvtest {

std::vector<TestDeviceEntry> CameraAndMicrophone()
{
    return {{false, L"kv-camera", L"Kinovar test camera"}, {true, L"kv-microphone", L"Kinovar test microphone"}};
}

std::vector<TestDeviceEntry> MicrophoneOnly()
{
    return {{true, L"kv-microphone", L"Kinovar test microphone"}};
}

int VideoDeviceIndex(const CDeviceList& list, const char* name)
{
    for (int i = 0; i < list.GetVideoDeviceCount(); ++i)
        if (std::strcmp(list.GetVideoDevice(i)->GetName(), name) == 0)
            return i;
    return -1;
}

int AudioDeviceIndex(const CDeviceList& list, const char* name)
{
    for (int i = 0; i < list.GetAudioDeviceCount(); ++i)
        if (std::strcmp(list.GetAudioDevice(i)->GetName(), name) == 0)
            return i;
    return -1;
}

void CaptureTest::Choose(CDevCnvManager& manager, bool withAudio)
{
    ASSERT_EQ(S_OK, manager.InitFilterGraph());
    manager.m_nVideoDevice = VideoDeviceIndex(*manager.m_pDeviceList, "Kinovar test camera");
    // A microphone that is not found gives -1 as well, the same as no audio. Only the camera's
    // index is asserted.
    manager.m_nAudioDevice = withAudio ? AudioDeviceIndex(*manager.m_pDeviceList, "Kinovar test microphone") : -1;
    ASSERT_GE(manager.m_nVideoDevice, 0);
    EXPECT_EQ(S_OK, manager.AddSourceDevices());
}

}  // namespace kvtest
