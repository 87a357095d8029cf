// The encoder's source frame: the input picture copied, or scaled by the coded ratios, into
// the coded size, then denoised; the choice of coded size for a resampling level or an
// explicit scaling; and a picture taken as the reference frames.
//
// Settled here:
// - The ratios the source frame is scaled by are the encoder's own (set only when a key frame
//   sets the coded size), so a state block that brings the settings' ratios back does not
//   change the scaling of a run between key frames.
// - The noise-reduction history covers the coded frame it runs over.
// - A picture taken as the references is scaled to the coded size like every source picture.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6FrameLevel.h"

// Copies or scales the picture into `target` (coded size), without extending its borders.
void Vp6CopyPicture(Vp6Encoder* e, const Vp6InputPlanes* in, Vp6FrameBuffer* target);
// The picture into the source frame, denoised when `noiseLevel` is set (a reset starts the
// history again), borders extended.
void Vp6CopySourceFrame(Vp6Encoder* e, const Vp6InputPlanes* in, bool resetDenoiser);
// Ready the noise reduction for the coded size: false when its memory cannot be had.
bool Vp6PrepareDenoiser(Vp6Encoder* e);
// Sets the coded size for the resampling level (or the explicit scaling) and the picture's
// size, copies the picture with a fresh history and scales the key-frame target; 0 or -1.
int Vp6ApplyResampleLevel(Vp6Encoder* e, const Vp6InputPlanes* in);
// Explicit scaling from "hNum hDen vNum vDen"; the next frame is a key frame. 0, or -1 for a
// text without four positive values (nothing changes).
int Vp6EncoderSetScaling(Vp6Encoder* e, const char* text);
// Takes the picture as the last and the golden reference; 0, or -1 without frame buffers.
int Vp6EncoderSetReferenceFrame(Vp6Encoder* e, const Vp6InputPlanes* in);
