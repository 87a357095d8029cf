// Readers of DirectShow video media types, shared by the module's filters, and the writer of
// their uncompressed output types. Every reader checks the format block's length before it
// reads a field of it.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/MediaType.h"

// The format type of an MPEG2VIDEOINFO block (declared by ksuuids.h, which dshow.h leaves out).
extern const GUID FORMAT_KvMPEG2Video;

// A video type as a VIDEOINFOHEADER: a VideoInfo block copied; a VideoInfo2 block converted
// (rectangles, rates, frame time and bitmap header copied; the pixels-per-metre values set to
// width x aspect Y and height x aspect X so they carry the picture aspect). False, leaving
// `out` alone, for a null or non-video type, another format type, or a block too short.
bool VideoTypeToVideoInfo(const AM_MEDIA_TYPE *type, VIDEOINFOHEADER *out);

// The BITMAPINFOHEADER of a VideoInfo, MPEGVideo, VideoInfo2 or MPEG2Video block. False,
// leaving `out` alone, for any other type or a block too short.
bool GetVideoBitmapHeader(const AM_MEDIA_TYPE *type, BITMAPINFOHEADER *out);

// Picture size and display aspect ratio (reduced), decoding the MPEG-1 or MPEG-2 sequence
// header when the block carries one. All outputs are 0 first; false for other format types,
// a block too short or a height of INT32_MIN. An aspect without information stays 0:0.
bool GetVideoPictureFormat(const AM_MEDIA_TYPE *type, int *width, int *height, DWORD *aspectX, DWORD *aspectY);

// `type` made uncompressed video of `subtype` with `format` as its VideoInfo block and the
// sample size of its biSizeImage; false when the block cannot be allocated.
bool SetUncompressedVideoType(CMediaType *type, const GUID &subtype, const VIDEOINFOHEADER &format);
