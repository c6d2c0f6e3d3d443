/*
 * Parses the linked-in default resource image on the first call, without a CRC check, and returns
 * that one image to every caller after that.
 */
#include "toolkit/platform/win32-on-posix/BuiltinResources.h"
#include "toolkit/platform/win32-on-posix/ResourceImage.h"

namespace TNux::Posix {

const TResourceImage& BuiltinImage() {
    static const TResourceImage image = [] {
        TResourceImage parsed;
        TResourceImage::ParseLinked(kBuiltinResourceImage, kBuiltinResourceImageSize, parsed);
        return parsed;
    }();
    return image;
}

}  // namespace TNux::Posix
