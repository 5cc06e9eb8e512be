#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

/** Turns the bytes of a product image (PNG, JPEG or GIF, told by their first bytes) into an
    image, or into a null image when they are no whole image of these kinds.

    The bytes come from the network or from the image cache, so they are not trusted. The
    framework's own loaders are not used for them: built against the system's libpng, its PNG
    loader jumps into a stack frame that has returned when libpng reports an error (a file
    whose header promises more rows than it holds), and its GIF loader writes past its tables
    for some code sizes and frame sizes. Here:
    - PNG is read through libpng and JPEG through libjpeg, each with its error jump set in the
      frame that calls the library and that stays alive for the whole call;
    - GIF is read by GifDecoder, which checks every code and size against its tables;
    - a file that ends early fails, also where the library would fill in the rest;
    - a picture wider or higher than maxSide, or with more than maxPixels pixels, is refused
      before its pixels are allocated.

    No state; any thread.
*/
struct ProductImageDecoder
{
    static constexpr int maxSide = 8192;
    static constexpr long long maxPixels = 16LL * 1024 * 1024;

    static juce::Image decode (const void* data, size_t size);

    /** Stores an unpremultiplied colour into a pixel of an ARGB or RGB image, as the
        framework's own loaders do; used by the format readers. */
    static void writePixel (const juce::Image::BitmapData& out, int x, int y, juce::uint8 alpha,
                            juce::uint8 red, juce::uint8 green, juce::uint8 blue) noexcept;

    /** The picture's size may be allocated: both sides from 1 to maxSide, at most maxPixels. */
    static bool isAllowedSize (long long width, long long height);
};
