// libFuzzer entry for ProductImageDecoder: any bytes as a product picture from the network or
// the image cache.
//
// Besides the sanitizers' findings, a run fails when the decoder breaks its promise: a picture
// it returns has a size that a product picture may have.

#include "downloader/core/ProductImageDecoder.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    const auto image = ProductImageDecoder::decode (data, size);
    if (image.isValid () &&
        !ProductImageDecoder::isAllowedSize (image.getWidth (), image.getHeight ()))
    {
        std::fprintf (stderr, "decoder broke its promise: a picture of %d x %d\n",
                      image.getWidth (), image.getHeight ());
        std::abort ();
    }
    return 0;
}
