// Two-pass statistics files: one text row per coded frame of the first pass and a totals
// file (the path + ".sst") with the averages; the second pass reads the totals for its
// starting quantiser and each frame's row before coding it.
//
// Settled here:
// - Files are opened once per pass and path: configuring again (every state block) keeps the
//   open files and the rows written so far.
// - Paths come from the settings (unique names reserved in the user's temporary folder), or,
//   for control 258, the fixed names "firstpass.fst" and "firstpass.sst" in the encoder's own
//   folder (Vp6StatisticsFolder.h); no fixed name in the current folder is ever used. Every
//   file is opened through the guarded opening there.
// - The fixed-name second pass starts from its own quantiser rule but plans its sections with
//   the same remaining sums as the other second pass: without them its rate would fall to the
//   sections' floor.
// - Rows are read as text of any origin: a row with a field that is no number, not finite,
//   beyond the plausible magnitude or outside the integer range is refused, and the rows
//   after it are not read. A second pass whose files are missing or whose totals are
//   refused codes as a single pass (passNumber 0); every conversion of a row value to an
//   integer is held to that integer's range.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Vp6Encoder;

struct Vp6StatisticsRecord {
  int32_t frame;
  int32_t count;
  int32_t key;
  int32_t golden;
  double bitsPerMb;
  double squaredBitsPerMb;
  double inter;
  double intra;
  double motion;
  double varX;
  double varY;
  double motionPct;
  double newMotionPct;
  double goldenPct;
};

// Opens the files of the encoder's pass: 0, -1/-2 (second pass: statistics or totals file
// missing), -3/-4 (first pass: a file could not be created), -99 (no totals row, or one that
// is refused). A failed second pass leaves the encoder in single-pass coding.
int Vp6OpenStatisticsFiles(Vp6Encoder* e, const char* path);
// Control 258: the pass's files under the fixed names in the encoder's own folder; answers
// as above.
int Vp6OpenFixedStatisticsFiles(Vp6Encoder* e);
// Averages and writes the totals of a first pass, then closes both files.
void Vp6CloseStatisticsFiles(Vp6Encoder* e);
void Vp6WriteFirstPassFrame(Vp6Encoder* e);
void Vp6ReadSecondPassFrame(Vp6Encoder* e);

void Vp6WriteStatisticsHeader(FILE* f);
// The header line with its '\n'.
void Vp6StatisticsHeaderText(char* text, size_t capacity);
void Vp6WriteStatisticsRow(FILE* f, const Vp6StatisticsRecord& r);
// The next non-blank line as a row: 0, -1 at the end of the file, -2 for a refused row
// (`r` is then left as it was).
int Vp6ReadStatisticsRow(FILE* f, Vp6StatisticsRecord* r);
// One row's text: fourteen fields as the writer prints them, blanks around them.
int Vp6ParseStatisticsRow(const char* text, Vp6StatisticsRecord* r);
void Vp6AccumulateStatistics(Vp6StatisticsRecord* total, const Vp6StatisticsRecord& r);
void Vp6AverageStatistics(Vp6StatisticsRecord* r);
