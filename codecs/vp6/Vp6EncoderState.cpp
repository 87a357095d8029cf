// The entropy state of a new stream.
#include <cstring>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6FrameBody.h"
#include "codecs/vp6/Vp6ModeCoding.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"

void Vp6ResetStreamState(Vp6Encoder* e)
{
  Vp6ResetCoeffModels(e);
  Vp6ResetPredictionModels(e);
  std::memcpy(e->proposedReorder, Vp6DefaultScanReorder, sizeof(e->proposedReorder));
  e->lastFilterMode = e->lastVarianceThreshold = e->lastMaxVectorExponent = e->lastFilterSelection = -1;
  e->previousMode = 0;
  // All token costs turn flat here, 256 for DC and AC tokens and 192 for zero runs, until
  // Vp6EstimateTokenBits replaces them with costs drawn from real counts.
  Vp6ResetTokenCosts(e);
  e->framesCoded = 0;
  e->quantizer.builtIndex = -1;
  // Vp6SetAnalysisParameters writes both refinement flags again for each analysed frame.
  e->halfPelRefine = 1;
  e->quarterPelRefine = 1;
}
