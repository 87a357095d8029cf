// Where a preview's video window goes inside its owner. Portable arithmetic.
#pragma once

struct VideoPlacement {
    int left;
    int top;
    int width;
    int height;
};

// ownerWidth x ownerHeight is the owner's area; videoWidth x videoHeight the native video
// size. Without keepAspect the video fills the owner. With it the picture is fitted to the
// native aspect and centred; an unknown native size (either side 0 or negative) has no
// aspect to keep, so the video then fills the owner as well; so does an owner area with a
// negative side.
VideoPlacement ComputeVideoPlacement(int ownerWidth, int ownerHeight, long videoWidth, long videoHeight,
                                     bool keepAspect);
