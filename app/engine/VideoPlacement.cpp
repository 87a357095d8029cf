/*
 * Fits a video into its owner's area and centres it. Without keepAspect, or with a video size not
 * above zero, the whole area is used.
 */
#include "app/engine/VideoPlacement.h"

VideoPlacement ComputeVideoPlacement(int ownerWidth, int ownerHeight, long videoWidth, long videoHeight,
                                     bool keepAspect)
{
    VideoPlacement place = {0, 0, ownerWidth, ownerHeight};
    if (!keepAspect || videoWidth <= 0 || videoHeight <= 0)
        return place;
    const double aspect = double(videoWidth) / double(videoHeight);
    // A 200x100 video in an 800x600 owner gives 1200, too wide, so height becomes 400 and top 100.
    const int fitted = static_cast<int>(place.height * aspect);
    if (fitted != place.width) {
        if (fitted > place.width)
            place.height = static_cast<int>(place.width / aspect);
        else
            place.width = fitted;
    }
    place.left = place.width < ownerWidth ? (ownerWidth - place.width) / 2 : 0;
    place.top = place.height < ownerHeight ? (ownerHeight - place.height) / 2 : 0;
    return place;
}
