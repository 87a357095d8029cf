// First-pass rows, totals and the second pass's reading of them.
#include "codecs/vp6/Vp6Statistics.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <limits>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6FrameLevel.h"
#include "codecs/vp6/Vp6StatisticsFolder.h"

namespace {

const char* const kTitles[14] = {"",      "#",     "key",    "golden", "bits/mb",  "sq bits/mb",  "Inter",
                                 "Intra", "Motion", "VarX", "VarY",   "%Motion", "%NewMotion", "%Golden"};

void SkipLine(FILE* f)
{
  char line[1025];
  if (!std::fgets(line, sizeof(line), f))
    line[0] = 0;
}

void CloseFile(FILE** f)
{
  if (*f)
    std::fclose(*f);
  *f = nullptr;
}

// A row value of any file, taken to the integer range; NaN reads as 0.
int32_t ToInt32(double v)
{
  if (!(v == v))
    return 0;
  if (v >= 2147483647.0)
    return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The largest value a row may hold: squared bits per macroblock stay far below it, and sums
// of such values over any file stay finite.
constexpr double kLargestRowValue = 1e12;

bool ReadRowInt(const char*& at, int32_t* v)
{
  char* end = nullptr;
  const long long n = std::strtoll(at, &end, 10);
  if (end == at || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    return false;
  *v = static_cast<int32_t>(n);
  at = end;
  return true;
}

bool ReadRowDouble(const char*& at, double* v)
{
  char* end = nullptr;
  const double d = std::strtod(at, &end);
  if (end == at || !std::isfinite(d) || std::fabs(d) > kLargestRowValue)
    return false;
  *v = d;
  at = end;
  return true;
}

double Macroblocks(const Vp6Encoder* e)
{
  const double m = double(e->mbRows) * e->mbCols;
  return m > 0 ? m : 1.0;
}

// Starting index of the second pass from the first pass's average bits per macroblock.
void StartQuantiser(Vp6Encoder* e)
{
  const double rate = e->bitsPerSecond > 0 ? e->bitsPerSecond : 1;
  double x = Macroblocks(e) * e->totals.bitsPerMb * e->frameRate / rate;
  x = x > 0 ? x : 1e-9;
  double q = 32.0 - (std::log(x) / std::log(1.04) + 1.5);
  if (q < e->baseQ)
    q = e->baseQ;
  if (q > e->maxQ)
    q = e->maxQ;
  if (q > 50)
    q = 50;
  e->startQ = ToInt32(q);
  e->firstPassBaseQ = e->baseQ;
  e->baseQ = e->minQ = e->startQ;
  const double frames = e->totals.count;
  e->remainingBits = double(e->targetBitsPerSecond) * frames / (e->frameRate > 0 ? e->frameRate : 1);
  e->remainingFrames = frames;
  e->remainingInter = frames * e->totals.inter;
}

// Inside a section: plans a golden frame from the next four frames the first pass coded
// without refreshing the golden frame; the frame level boosts its target.
void GoldenStep(Vp6Encoder* e)
{
  Vp6StatisticsRecord sum = {}, next;
  int rows = 0;
  while (rows < 4 && Vp6ReadStatisticsRow(e->statsFile, &next) == 0) {
    if (next.golden)
      continue;
    Vp6AccumulateStatistics(&sum, next);
    ++rows;
  }
  if (rows == 0)
    return;
  Vp6AverageStatistics(&sum);
  const int32_t a = ToInt32(sum.intra * 100 / (sum.inter + 0.00001));
  // The boost is a percentage of the frame target: 2^31 is far beyond any use and keeps the
  // products below in range.
  int64_t boost = ToInt32(a * sum.newMotionPct * 0.01);
  const int i = ToInt32(sum.goldenPct * 8) >> 3;
  boost = boost * Vp6GoldenUsageBoost(i) / 16;
  boost = boost * Vp6MotionBoost(e->keyQEstimate) / 1000;
  e->goldenBoost = ToInt32(double(boost));
  if (sum.newMotionPct > 25 && sum.motion <= 16) {
    const int32_t t = ToInt32(double(e->interFrameTarget) * e->goldenInterval * 100 /
                              (e->goldenInterval * 100.0 + e->goldenBoost + 0.00001));
    e->frameTarget = ToInt32(t + double(t) * e->goldenBoost / 100);
    if (e->sectionLeft > 3)
      e->goldenRefresh = 1;
    const int interval = e->motionMagnitude ? 48 / e->motionMagnitude : 8;
    e->goldenInterval = interval < 4 ? 4 : (interval > 8 ? 8 : interval);
  }
}

}  // namespace

void Vp6StatisticsHeaderText(char* text, size_t capacity)
{
  std::snprintf(text, capacity, "%8s %8s %8s %8s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s \n", kTitles[0],
                kTitles[1], kTitles[2], kTitles[3], kTitles[4], kTitles[5], kTitles[6], kTitles[7], kTitles[8],
                kTitles[9], kTitles[10], kTitles[11], kTitles[12], kTitles[13]);
}

void Vp6WriteStatisticsHeader(FILE* f)
{
  char header[512];
  Vp6StatisticsHeaderText(header, sizeof(header));
  std::fputs(header, f);
}

void Vp6WriteStatisticsRow(FILE* f, const Vp6StatisticsRecord& r)
{
  std::fprintf(f,
               "%8d %8d %8d %8d %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f \n",
               r.frame, r.count, r.key, r.golden, r.bitsPerMb, r.squaredBitsPerMb, r.inter, r.intra, r.motion, r.varX,
               r.varY, r.motionPct, r.newMotionPct, r.goldenPct);
}

int Vp6ReadStatisticsRow(FILE* f, Vp6StatisticsRecord* r)
{
  char line[1025];
  do {
    if (!std::fgets(line, sizeof(line), f))
      return -1;
  } while (line[std::strspn(line, " \t\r\n")] == 0);
  return Vp6ParseStatisticsRow(line, r);
}

int Vp6ParseStatisticsRow(const char* text, Vp6StatisticsRecord* r)
{
  Vp6StatisticsRecord row;
  const char* at = text;
  for (int32_t* v : {&row.frame, &row.count, &row.key, &row.golden})
    if (!ReadRowInt(at, v))
      return -2;
  for (double* v : {&row.bitsPerMb, &row.squaredBitsPerMb, &row.inter, &row.intra, &row.motion, &row.varX,
                    &row.varY, &row.motionPct, &row.newMotionPct, &row.goldenPct})
    if (!ReadRowDouble(at, v))
      return -2;
  if (at[std::strspn(at, " \t\r\n")] != 0)
    return -2;
  *r = row;
  return 0;
}

void Vp6AccumulateStatistics(Vp6StatisticsRecord* t, const Vp6StatisticsRecord& r)
{
  t->count += 1;
  t->key += r.key;
  t->golden += r.golden;
  t->bitsPerMb += r.bitsPerMb;
  t->squaredBitsPerMb += r.squaredBitsPerMb;
  t->inter += r.inter;
  t->intra += r.intra;
  t->motion += r.motion;
  t->varX += r.varX;
  t->varY += r.varY;
  t->motionPct += r.motionPct;
  t->newMotionPct += r.newMotionPct;
  t->goldenPct += r.goldenPct;
}

void Vp6AverageStatistics(Vp6StatisticsRecord* r)
{
  if (r->count == 0)
    return;
  const double n = r->count;
  for (double* v : {&r->bitsPerMb, &r->squaredBitsPerMb, &r->inter, &r->intra, &r->motion, &r->varX, &r->varY,
                    &r->motionPct, &r->newMotionPct, &r->goldenPct})
    *v /= n;
}

namespace {

// Opens the statistics and totals files of the encoder's pass (see Vp6OpenStatisticsFiles);
// a second pass has its totals read.
int OpenPassFiles(Vp6Encoder* e, const char* path, const char* totals)
{
  Vp6CloseStatisticsFiles(e);
  std::snprintf(e->statsPath, sizeof(e->statsPath), "%s", path);
  e->statsPass = e->passNumber;
  if (e->passNumber == 1) {
    std::memset(&e->totals, 0, sizeof(e->totals));
    e->statsFile = Vp6CreateStatisticsFile(path);
    if (!e->statsFile)
      return -3;
    Vp6WriteStatisticsHeader(e->statsFile);
    e->totalsFile = Vp6CreateStatisticsFile(totals);
    if (!e->totalsFile) {
      CloseFile(&e->statsFile);
      return -4;
    }
    Vp6WriteStatisticsHeader(e->totalsFile);
    return 0;
  }
  if (e->passNumber != 2)
    return 0;
  // Without statistics it can trust, the second pass codes as a single pass would.
  const auto refuse = [e](int code) {
    Vp6CloseStatisticsFiles(e);
    std::memset(&e->totals, 0, sizeof(e->totals));
    e->passNumber = 0;
    return code;
  };
  e->statsFile = Vp6ReadStatisticsFile(path);
  if (!e->statsFile)
    return refuse(-1);
  e->totalsFile = Vp6ReadStatisticsFile(totals);
  if (!e->totalsFile)
    return refuse(-2);
  SkipLine(e->statsFile);
  SkipLine(e->totalsFile);
  if (Vp6ReadStatisticsRow(e->totalsFile, &e->totals) != 0 || e->totals.count <= 0)
    return refuse(-99);
  e->sectionLeft = 0;
  return 0;
}

// The fixed-name second pass's starting index: 63 - (ln x / ln 1.05 + 37.5) within baseQ to
// maxQ; the remaining sums as for the other second pass.
void FixedNameStartQuantiser(Vp6Encoder* e)
{
  const int32_t baseQ = e->baseQ;
  StartQuantiser(e);
  const double rate = e->bitsPerSecond > 0 ? e->bitsPerSecond : 1;
  double x = Macroblocks(e) * e->totals.bitsPerMb * e->frameRate / rate;
  x = x > 0 ? x : 1e-9;
  double q = 63.0 - (std::log(x) / std::log(1.05) + 37.5);
  q = q >= baseQ ? q : baseQ;  // also a NaN from a damaged totals row
  q = q <= e->maxQ ? q : e->maxQ;
  e->startQ = e->baseQ = e->minQ = static_cast<int32_t>(q);
  e->firstPassBaseQ = baseQ;
}

}  // namespace

int Vp6OpenStatisticsFiles(Vp6Encoder* e, const char* path)
{
  if (!path || !*path)
    return e->passNumber == 2 ? -1 : -3;
  // A state block reconfigures the encoder between frames: the open files of this pass and
  // path go on, with their rows.
  if (e->statsFile && e->statsPass == e->passNumber && std::strcmp(e->statsPath, path) == 0)
    return 0;
  char totals[520];
  std::snprintf(totals, sizeof(totals), "%s.sst", path);
  const int result = OpenPassFiles(e, path, totals);
  if (result == 0 && e->passNumber == 2)
    StartQuantiser(e);
  return result;
}

int Vp6OpenFixedStatisticsFiles(Vp6Encoder* e)
{
  char path[512], totals[512];
  if (!Vp6StatisticsFolderPath("firstpass.fst", path, sizeof(path)) ||
      !Vp6StatisticsFolderPath("firstpass.sst", totals, sizeof(totals)))
    return e->passNumber == 2 ? -1 : -3;
  const int result = OpenPassFiles(e, path, totals);
  if (result == 0 && e->passNumber == 2)
    FixedNameStartQuantiser(e);
  return result;
}

void Vp6CloseStatisticsFiles(Vp6Encoder* e)
{
  if (e->statsPass == 1 && e->totalsFile) {
    Vp6StatisticsRecord average = e->totals;
    Vp6AverageStatistics(&average);
    Vp6WriteStatisticsRow(e->totalsFile, average);
  }
  CloseFile(&e->statsFile);
  CloseFile(&e->totalsFile);
  e->statsPass = 0;
}

void Vp6WriteFirstPassFrame(Vp6Encoder* e)
{
  if (!e->statsFile || e->mbRows * e->mbCols == 0)
    return;
  const double m = Macroblocks(e);
  Vp6StatisticsRecord r = e->lastStats;
  r.frame = static_cast<int32_t>(e->totals.count);
  r.count = 0;
  r.key = e->keyFrame ? 1 : 0;
  r.golden = e->frameRefreshedGolden ? 1 : 0;
  r.bitsPerMb = e->frameBits / m;
  r.squaredBitsPerMb = r.bitsPerMb * r.bitsPerMb;
  r.inter = e->interError / m;
  r.intra = e->intraError / m;
  Vp6AccumulateStatistics(&e->totals, r);
  Vp6WriteStatisticsRow(e->statsFile, r);
}

// Plans sections between key frames from the rows ahead, their rate and the key boost.
void Vp6ReadSecondPassFrame(Vp6Encoder* e)
{
  if (!e->statsFile)
    return;
  Vp6StatisticsRecord row;
  if (Vp6ReadStatisticsRow(e->statsFile, &row) != 0)
    return;
  // Rows past a damaged one are not read: the section planning below meets the end there.
  const double keptInter = e->remainingInter - row.inter;
  const long afterRow = std::ftell(e->statsFile);
  if (e->sectionLeft == 0) {
    e->keyPeriodic = e->sectionPeriodic;
    e->sectionPeriodic = 0;
    e->forceKeyFrame = 1;
    e->sectionLeft = 1;
    Vp6StatisticsRecord previous = row, next;
    Vp6StatisticsRecord sum = {};
    bool ended = false;
    while (!ended) {
      if (Vp6ReadStatisticsRow(e->statsFile, &next) != 0) {
        ++e->sectionLeft;
        if (e->sectionLeft > e->forceKeyEvery && e->forceKeyEvery > 0) {
          e->sectionLeft /= 2;
          e->sectionPeriodic = 1;
        }
        break;
      }
      if (next.key && e->autoKeyThreshold < 101) {
        auto changed = [](double a, double b) { return std::fabs(a - b) > 0.4 * (a + 0.00001); };
        if ((e->sectionLeft > e->minKeyDistance && (changed(next.inter, previous.inter) ||
                                                    changed(next.intra, previous.intra))) ||
            next.inter * 6 > next.intra * 5)
          break;
      }
      ++e->sectionLeft;
      if (e->forceKeyEvery > 0 && e->sectionLeft > 2 * e->forceKeyEvery) {
        e->sectionLeft = e->forceKeyEvery;
        e->sectionPeriodic = 1;
        break;
      }
      previous = next;
    }
    // Key boost and section averages over the rows ahead.
    std::fseek(e->statsFile, afterRow, SEEK_SET);
    double d = 1.0, boost = 0.0;
    int n = 0;
    for (int i = 0; i < e->sectionLeft - 1; ++i) {
      if (Vp6ReadStatisticsRow(e->statsFile, &next) != 0)
        break;
      if (i < 4 && d >= 0.1 && next.intra >= 200) {
        d *= (next.intra - next.inter) / (next.intra + 0.00001);
        boost += (next.intra - next.inter) * d;
      }
      Vp6AccumulateStatistics(&sum, next);
      ++n;
    }
    e->secondPassKeyBoost = e->sectionLeft < 4 ? 0 : ToInt32(boost / 180);
    Vp6AverageStatistics(&sum);
    const double target = e->targetBitsPerSecond;
    const double rate = e->frameRate > 0 ? e->frameRate : 1;
    double r = target;
    if (n >= 2)
      r = sum.inter * n / (e->remainingInter + 0.00001) * e->remainingBits * rate / n;
    if (e->vbrBias != 0)
      r = target * (100 - e->vbrBias) * 0.01 + r * e->vbrBias * 0.01;
    const double lowest = e->minSection * target / 100, highest = e->maxSection * target / 100;
    r = r < lowest ? lowest : (r > highest ? highest : r);
    if (!e->twoPassVbr) {
      const double frames = n + e->secondPassKeyBoost / 16.0 + 0.00001;
      const double a = (target / rate) * e->maxAllowedDatarate * 0.01 * n + double(e->cappedBufferLevel);
      double upper = (a - double(e->optimalLevel) * 0.25) * rate / frames;
      double lower = (a - double(e->maximumLevel)) * rate / frames;
      upper = upper < target / 3 ? target / 3 : upper;
      lower = lower < target / 3 ? target / 3 : lower;
      r = r > upper ? upper : r;
      r = r < lower ? lower : r;
      // The section's own floor of the index from what its frames cost in the first pass.
      const double x = Macroblocks(e) * (n ? sum.bitsPerMb : e->totals.bitsPerMb) * rate / (r > 0 ? r : 1);
      const int q = ToInt32(32.0 - (std::log(x > 0 ? x : 1e-9) / std::log(1.04) + 0.5));
      e->baseQ = e->minQ = q < e->startQ ? (q > e->firstPassBaseQ ? q : e->firstPassBaseQ) : e->startQ;
    }
    e->bitsPerSecond = ToInt32(r);
    const double k = e->keyFrameFrequency > 0 ? double(e->keyFrameTarget) * rate / e->keyFrameFrequency : 0.0;
    e->interFrameTarget = ToInt32((r - k) / rate);
    e->frameBitsAverage = ToInt32(r / rate);
    std::fseek(e->statsFile, afterRow, SEEK_SET);
  } else if (e->goldenCountdown == 0) {
    GoldenStep(e);
    std::fseek(e->statsFile, afterRow, SEEK_SET);
  }
  --e->sectionLeft;
  e->remainingFrames -= 1;
  e->remainingInter = keptInter;
}
