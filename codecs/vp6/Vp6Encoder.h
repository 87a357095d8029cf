// The encoder instance record: the fields of the bitstream core (frame parameters, entropy
// models, per-frame counts, macroblock records, reference frames and coding buffers).
#pragma once
#include <cstdint>
#include <cstdio>

#include "codecs/vp6/Vp6BoolCoder.h"
#include "codecs/vp6/Vp6Memory.h"
#include "codecs/vp6/Vp6Statistics.h"
#include "codecs/vp6/kernels/Vp6Denoise.h"
#include "codecs/vp6/kernels/Vp6Kernels.h"

// Narrow fields keep a frame's records (read and written by every pass and the packer) to a
// third of the memory: extra bits reach 12 (category 6 with its sign), block runs 74.
struct Vp6TokenRecord {
  uint16_t token;
  uint16_t extra;
  uint8_t leftDc;
  uint8_t aboveDc;
};

struct Vp6Vector {
  int8_t x;
  int8_t y;
};

struct Vp6MacroblockRecord {
  uint8_t mode;
  Vp6Vector vector;
  uint8_t blockModes[4];
  Vp6Vector blockVectors[4];
};

// One block's quantised levels as the last macroblock pass left them (by zig-zag index, the
// DC as the difference to its prediction) and the DC flags of its neighbours. Only the DC
// and the non-zero levels are kept, in that order, in the frame's level pool from `first`.
struct Vp6CodedBlock {
  uint64_t nonZero;  // bit i set where level i is not zero
  uint32_t first;
  uint8_t leftDc;
  uint8_t aboveDc;
};

struct Vp6DcContext {
  uint8_t nonZero;
  uint8_t reference;  // 0 intra, 1 previous, 2 golden, 4 none
  int16_t dc;
};

struct Vp6HuffmanCode {
  uint32_t code;
  uint32_t length;
};

struct Vp6Encoder {
  // Frame parameters set by the frame level before a frame is coded and packed.
  int32_t bitstreamVersion;  // 6 (VP60, VP61) or 8 (VP62)
  int32_t profile;           // 0 simple, 3 advanced
  int32_t keyFrame;
  int32_t goldenRefresh;
  int32_t separatePartitions;
  int32_t useHuffman;
  int32_t deblockingMode;
  int32_t filterMode;
  int32_t varianceThreshold;
  int32_t maxVectorExponent;
  int32_t filterSelection;
  int32_t errorResilient;
  int32_t scalingMode;
  int32_t displayRows;  // displayed macroblock rows and columns
  int32_t displayCols;
  int32_t reorderThisFrame;  // send ProposedReorder and code with it
  uint8_t proposedReorder[64];
  int32_t framesCoded;       // frames packed so far (0 for the first frame of the stream)

  // Coded size and the macroblock grid with its border of three macroblocks.
  int32_t width;
  int32_t height;
  int32_t mbRows;
  int32_t mbCols;
  int32_t gridCols;
  int32_t gridRows;

  Vp6Quantizer quantizer;

  // Prediction models.
  uint8_t modeStats[3][2][10];  // [context][tree, same][mode]
  uint8_t modeSameProb[3][10];
  uint8_t modeTreeProb[3][10][9];
  int32_t lastFilterMode;
  int32_t lastVarianceThreshold;
  int32_t lastMaxVectorExponent;
  int32_t lastFilterSelection;
  int32_t previousMode;
  uint8_t vectorIsLong[2];
  uint8_t vectorSign[2];
  uint8_t vectorShortTree[2][7];
  uint8_t vectorLongBits[2][8];

  // Coefficient models.
  uint8_t dcProbs[2][11];
  uint8_t dcContextProbs[2][3][5];
  uint8_t acProbs[2][3][6][11];
  uint8_t runProbs[2][14];
  uint8_t scanReorder[64];
  uint8_t scan[64];          // scan index -> zig-zag index
  uint8_t scanIndexOf[64];   // zig-zag index -> scan index
  uint8_t idctSelector[64];  // by scan index of the end of block
  uint8_t savedDcProbs[2][11];
  uint8_t savedAcProbs[2][3][6][11];

  // Per-frame counts.
  uint32_t dcCounts[2][12];
  uint32_t acCounts[2][3][6][12];
  uint32_t dcCountsHuffman[2][12];
  uint32_t acCountsHuffman[2][3][6][12];
  uint32_t runCounts[2][64];
  uint32_t modeSameCount[3][10];
  uint32_t modeTreeCount[3][10];
  uint32_t vectorDeltaCounts[2][510];  // deltas -255..254
  uint16_t zeroCounts[64];

  // Token costs (1/64 bit) learnt from the last pass's counts, for the trial coding of the
  // mode decision; the analysis scan maps scan indices to raster positions.
  uint16_t dcTokenCost[2][12];
  uint16_t acTokenCost[2][3][6][12];
  uint16_t runTokenCost[2][64];
  uint8_t analysisScan[64];

  // Huffman block runs per plane: zero DC and end of block at coefficient 1.
  int32_t dcRunHead[2];
  uint32_t dcRunCount[2];
  int32_t eobRunHead[2];
  uint32_t eobRunCount[2];
  Vp6HuffmanCode dcCodes[2][12];
  Vp6HuffmanCode acCodes[3][2][4][12];
  Vp6HuffmanCode runCodes[2][9];

  // Candidates of the macroblock being written or decided.
  Vp6Vector nearestVector[3];  // by reference (1 previous, 2 golden)
  Vp6Vector nearVector[3];
  int32_t nearestIndex[3];

  // Macroblock records and maps (grid with border); the vector candidates' record offsets
  // from a macroblock's own record.
  Vp6MacroblockRecord* macroblocks;
  int32_t candidateRecordOffsets[12];

  // DC prediction state.
  Vp6DcContext* aboveY;  // 2 per macroblock column, with a margin of 8 on each side
  Vp6DcContext* aboveU;
  Vp6DcContext* aboveV;
  Vp6DcContext left[4];  // luma rows 0 and 1, U, V
  int16_t lastDc[3][3];  // [plane Y, U, V][reference]

  // Levels of every block of the frame in coding order (six per macroblock).
  Vp6CodedBlock* codedBlocks;
  int16_t* levelPool;  // room for 64 levels a block; filled from the start by each pass
  uint32_t levelPoolUsed;

  // Tokens of the frame in coding order.
  Vp6TokenRecord* tokens;
  uint32_t tokenCount;
  uint32_t tokenCapacity;

  // Reference frames and the source picture (coded size, border 48).
  Vp6FrameBuffer lastFrame;
  Vp6FrameBuffer newFrame;
  Vp6FrameBuffer goldenFrame;
  Vp6FrameBuffer source;

  // Second partition (tokens) before it is copied behind partition 1.
  uint8_t* partition2;
  uint32_t partition2Capacity;

  // Cost tables of the mode decision and motion search (1/64 bit).
  uint32_t modeCost[10][2];  // [mode][repeat, other]
  uint32_t vectorCost[2][511];

  // Motion search: step patterns as pointer offsets for the luma stride they were built for.
  int32_t searchStride;
  int32_t stepOffsets8[5][8];
  int32_t stepOffsets4[5][4];
  int32_t wholePelStrategy;  // 0 eight neighbours, 1 four
  int32_t halfPelRefine;
  int32_t quarterPelRefine;
  int32_t filteredSearchErrors;  // four-block errors against the edge-filtered reference

  // Frame analysis: weights, thresholds (cost units) and per-frame statistics.
  int32_t speedPreset;   // 0 best, 1 good, 2 real time, 3 good thresholds with the full decision
  int32_t speed;         // Speed setting of the real-time preset, 0..15 once clamped
  int32_t frameRate;
  int32_t searchLevel;
  int32_t recoveryFrame;
  uint32_t modeCostWeight;
  uint32_t vectorCostWeight;
  uint32_t intraBias;
  uint32_t fourVectorThreshold;
  uint32_t interSearchThreshold;
  uint32_t goldenSearchThreshold;
  uint32_t fullSearchThreshold;
  uint32_t blockSearchThreshold;
  uint32_t fullBlockSearchThreshold;
  uint32_t costHistogram[129];
  uint32_t analysisTimeAverage;  // microseconds
  uint32_t lastCodingTime;       // microseconds of the last macroblock pass
  uint32_t vectorsCoded;
  uint32_t macroblocksCoded;
  uint32_t headerBitsEstimate;  // bits x 64
  uint32_t modeCounts[10];
  uint32_t bandIntraCount;
  uint32_t rawErrorSum;      // macroblocks coded with a vector: clamped intra and inter errors
  uint32_t clampedErrorSum;
  struct {
    uint32_t count;
    int64_t sumAbsX, sumAbsY, sumX, sumY, sumX2, sumY2;
  } vectorStats;

  // Rate model.
  double interCorrection;
  double keyCorrection;
  double goldenCorrection;
  uint32_t blockCount;
  uint32_t interError;
  uint32_t intraError;
  int32_t minQ;
  int32_t maxQ;
  int32_t baseQ;
  int32_t fixedQ;
  int32_t secondPass;
  int32_t frameTarget;

  // Frame-level state the rate model and the frame body read (bits; buffer levels signed).
  int32_t bufferModelOn;
  int64_t optimalLevel;
  int64_t cappedBufferLevel;
  int32_t endUsage;
  int32_t frameBitsAverage;
  int32_t maxAllowedDatarate;  // percent
  int32_t framesSinceKey;
  int32_t forceKeyEvery;
  int32_t noGoldenUpdates;
  int32_t goldenInterval;
  int32_t goldenCountdown;
  int32_t goldenBoost;
  int32_t motionMagnitude;
  int32_t motionSpread;
  int32_t reorderAllowed;
  int32_t codingPasses;  // macroblock passes of the last frame body

  // Configuration taken from the settings record.
  int32_t bitsPerSecond;
  int32_t targetBitsPerSecond;
  int32_t inputFrameRate;
  int32_t interFrameTarget;
  int32_t keyFrameTarget;
  int32_t keyFrameTargetUncapped;
  int32_t keyFrameFrequency;
  int64_t startingLevel;
  int64_t maximumLevel;
  int64_t dropMark;
  int64_t resampleDownMark;
  int64_t resampleUpMark;
  int64_t bufferLevel;
  int64_t levelAtLastKey;
  int32_t averageQ;
  int32_t autoKeyFrame;
  int32_t autoKeyThreshold;
  int32_t minKeyDistance;
  int32_t noiseLevel;
  int32_t dropAllowed;
  int32_t resamplingAllowed;
  int32_t bestAllowedQ;
  int32_t underShootPct;
  int32_t maximumBufferSize;
  int32_t twoPassVbr;
  int32_t vbrBias;
  int32_t maxSection;
  int32_t minSection;
  int32_t passNumber;
  int32_t reserved31;
  int32_t adaptiveMinQ;
  int32_t hScale, hRatio, vScale, vRatio;
  int32_t resampleLevel;
  int32_t decimation;
  int32_t decimationCountdown;
  int32_t sharpnessFilter;
  int32_t sharpnessThreshold;
  int32_t forceKeyFrame;
  int32_t firstFramePending;
  int32_t storedCount;
  int32_t stored[256];

  // Frame level and accounting.
  uint64_t frameCounter;
  uint64_t keyFrameCount;
  uint64_t keyFrameBytes;
  uint64_t totalBytes;
  int32_t frameBits;
  int32_t lastFrameBits;
  uint32_t prevInterError;
  uint32_t prevIntraError;
  int32_t frameStatistic;
  int32_t keyQEstimate;
  int32_t averageQCount;
  int64_t averageQSum;
  int32_t keySizes[5];
  int32_t keyDistances[5];
  int32_t lastKeyBits;
  int32_t goldenUsage;
  int32_t lastKeyQ;
  int32_t dropNext;
  int32_t framesDropped;
  int32_t overshootFrames;
  int32_t mostOvershootDrops;
  int64_t lastFrameTime;  // 100-ns units
  double frameRateEstimate;
  int32_t forcedKeyMark;
  int32_t inputWidth;   // size of the last input picture
  int32_t inputHeight;
  int32_t resizePending;  // the next key frame sets the coded size from the picture's size

  // Scaling of the picture into the source frame and its noise reduction.
  int32_t explicitScaling;
  int32_t explicitHRatio, explicitHScale, explicitVRatio, explicitVScale;
  int32_t codedHRatio, codedHScale, codedVRatio, codedVScale;  // the ratios the source frame has
  int32_t previousResampleLevel;
  uint8_t* scaleWork;
  Vp6Denoiser denoiser;
  int32_t previousQ;
  int32_t frameRefreshedGolden;  // the last coded frame refreshed the golden frame

  // Two-pass statistics.
  FILE* statsFile;
  FILE* totalsFile;
  char statsPath[512];
  int32_t statsPass;  // the pass the open files belong to
  Vp6StatisticsRecord totals;
  Vp6StatisticsRecord lastStats;  // motion columns of the last golden-boost computation
  double remainingBits;
  double remainingFrames;
  double remainingInter;
  int32_t sectionLeft;
  int32_t sectionPeriodic;
  int32_t keyPeriodic;
  int32_t secondPassKeyBoost;
  int32_t startQ;
  int32_t firstPassBaseQ;

  Vp6BoolCoder coder1;
  Vp6BoolCoder coder2;
  Vp6BitWriter headerWriter;
  Vp6BitWriter tokenWriter;
};

// Codec-wide tables and kernel slots; call once before the first encoder is used.
void Vp6GlobalInit();

// Allocates every size-dependent set for a coded size (multiples of 16); 0 or -1.
int Vp6AllocateEncoderBuffers(Vp6Encoder* encoder, int width, int height);
void Vp6FreeEncoderBuffers(Vp6Encoder* encoder);

// Grid index of a macroblock of the frame (row and column without the border).
inline int Vp6GridIndex(const Vp6Encoder* e, int row, int col)
{
  return (row + 3) * e->gridCols + col + 3;
}

// Entropy models and counters of a new stream; call after the buffers are allocated. Rate
// control state is the frame level's (creation and configuration).
void Vp6ResetStreamState(Vp6Encoder* e);
