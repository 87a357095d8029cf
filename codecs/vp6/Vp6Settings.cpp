// Settings defaults and the reservation of unique statistics-file names.
#include "codecs/vp6/Vp6Settings.h"

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::atomic<unsigned> g_Vp6NameCounter{0};

bool CreateExclusively(const char* path)
{
#ifdef _WIN32
  const int fd = _open(path, _O_CREAT | _O_EXCL | _O_WRONLY, _S_IREAD | _S_IWRITE);
  if (fd < 0)
    return false;
  _close(fd);
#else
  const int fd = open(path, O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (fd < 0)
    return false;
  close(fd);
#endif
  return true;
}

unsigned ProcessId()
{
#ifdef _WIN32
  return static_cast<unsigned>(_getpid());
#else
  return static_cast<unsigned>(getpid());
#endif
}

}  // namespace

bool Vp6ReserveStatisticsPath(const char* folder, const char* base, char* path, unsigned capacity)
{
  if (!folder || !*folder || capacity == 0)
    return false;
  const size_t n = std::strlen(folder);
  const char last = folder[n - 1];
  const char* separator = last == '/' || last == '\\' ? "" : "/";
  const unsigned long long now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned serial = g_Vp6NameCounter.fetch_add(1);
    const int written = std::snprintf(path, capacity, "%s%s%s-%x-%x-%llx.fpf", folder, separator, base, ProcessId(),
                                      serial, now & 0xFFFFFFFFull);
    // Room for the totals file's ".sst" as well.
    if (written < 0 || unsigned(written) + 5 > capacity)
      break;
    if (CreateExclusively(path))
      return true;
  }
  path[0] = 0;
  return false;
}

void Vp6DefaultSettings(Vp6Settings* s, const char* tempFolder, bool alpha)
{
  std::memset(s, 0, sizeof(*s));
  s->TargetBitRate = 300;
  s->KeyFrameFrequency = 360;
  s->Quality = 56;
  s->QuickCompress = Vp6Unset;
  s->AutoKeyFrameEnabled = 1;
  s->AutoKeyFrameThreshold = 80;
  s->MinimumDistanceToKeyFrame = 4;
  s->ForceKeyFrameEvery = 360;
  s->HScale = s->HRatio = s->VScale = s->VRatio = 1;
  s->StartingBufferLevel = 4;
  s->OptimalBufferLevel = 5;
  s->DropFramesWaterMark = 20;
  s->ResampleDownWaterMark = 35;
  s->ResampleUpWaterMark = 45;
  s->OutputFrameRate = 30;
  s->Speed = 4;
  s->Reserved31 = Vp6Unset;
  s->BestAllowedQ = 4;
  s->UnderShootPct = 90;
  s->MaxAllowedDatarate = 100;
  s->MaximumBufferSize = 6;
  s->TwoPassVBREnabled = Vp6Unset;
  s->TwoPassVBRBias = 70;
  s->TwoPassVBRMaxSection = 400;
  s->TwoPassVBRMinSection = 40;
  s->PassNumber = Vp6Unset;
  s->Mode = 1;
  s->Sharpness = 7;
  s->BufferLevelDivisor = 1;
  Vp6ReserveStatisticsPath(tempFolder, alpha ? "alpha-firstpass" : "firstpass", s->FirstPassFile,
                           sizeof(s->FirstPassFile));
}

void Vp6ReleaseStatisticsPath(const Vp6Settings* s)
{
  if (!s->FirstPassFile[0])
    return;
  struct stat info;
  if (stat(s->FirstPassFile, &info) == 0 && info.st_size == 0)
    std::remove(s->FirstPassFile);
}
