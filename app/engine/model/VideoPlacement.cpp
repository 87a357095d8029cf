#include "app/engine/model/VideoPlacement.h"

VideoPlacement ComputeVideoPlacement(int ownerWidth, int ownerHeight, long videoWidth, long videoHeight,
                                     bool keepAspect)
{
    VideoPlacement place = {0, 0, ownerWidth, ownerHeight};
    if (!keepAspect || videoWidth <= 0 || videoHeight <= 0 || ownerWidth < 0 || ownerHeight < 0)
        return place;
    const double aspect = double(videoWidth) / double(videoHeight);
    // Compared before any conversion: with an extreme aspect the width at the owner's height
    // does not fit an int, and the side that shrinks always does.
    const double fitted = place.height * aspect;
    if (fitted >= double(place.width) + 1.0)
        place.height = static_cast<int>(place.width / aspect);
    else if (fitted < place.width)
        place.width = static_cast<int>(fitted);
    place.left = place.width < ownerWidth ? (ownerWidth - place.width) / 2 : 0;
    place.top = place.height < ownerHeight ? (ownerHeight - place.height) / 2 : 0;
    return place;
}
