// Encoder life cycle: creation from a settings record, configuration (also for every later
// state block), the change of coded size, the encoder controls and destruction.
//
// Settled here:
// - A zero `KeyFrameFrequency` or frame rate never reaches a division: the key-frame share of
//   the per-frame budget is left out for a zero frequency, and frame rates are at least 1.
// - A zero `FrameRate` takes `OutputFrameRate` and is never written back into the settings.
// - A coded-size change by configuration after frames were coded makes the next frame a key
//   frame, since a decoder can take a new size only there.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6Settings.h"

// 0 with a new encoder in `*out`, -1 when out of memory (nothing is left allocated).
int Vp6EncoderCreate(Vp6Encoder** out, const Vp6Settings* settings);
void Vp6EncoderConfigure(Vp6Encoder* e, const Vp6Settings* settings);
// Rounds up to multiples of 16 and re-allocates the size-dependent buffers; 0 or -1.
int Vp6EncoderSetFrameSize(Vp6Encoder* e, int width, int height);
// Controls with a 32-bit value. The text of control 261 (explicit scaling) and the picture of
// control 263 (reference frames) go through Vp6EncoderSetScaling and
// Vp6EncoderSetReferenceFrame (Vp6SourceFrame.h); here those ids do nothing.
void Vp6EncoderControl(Vp6Encoder* e, int id, int value);
// Writes the two-pass totals, closes the statistics files and frees everything; null is fine.
void Vp6EncoderDestroy(Vp6Encoder** handle);

// The budget split after a change of rate or key-frame target: the average bits of a frame
// and the bits of a frame that is not a key frame.
void Vp6UpdateFrameTargets(Vp6Encoder* e);
