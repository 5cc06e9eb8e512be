#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::test
{
/** Product pictures made by the tests, whole or broken in chosen ways. No state; any thread. */
struct ImageWriter
{
    /** A picture whose every pixel differs from its neighbours. */
    static juce::Image makePicture (int width, int height, bool withAlpha);

    /** The framework's PNG and JPEG writers. */
    static std::string writePng (const juce::Image& image);
    static std::string writeJpeg (const juce::Image& image);

    /** A GIF frame of the indices over a palette of `colours` entries (a power of two from 4 to
        256, colour i being paletteColour (i)), compressed as encoders do: codes widen as the
        table grows and a clear code follows the table's last entry, so that decoding meets
        every code width, table resets and codes that name the entry being made. */
    struct Gif
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> indices; ///< in stored order (interlaced passes when interlaced)
        int colours = 16;
        int transparentIndex = -1;
        bool interlaced = false;
        bool localPalette = false;
        int minimumCodeSize = -1; ///< -1: the palette's
    };
    static std::string writeGif (const Gif& gif);
    /** Indices with rows of noise and rows of runs: long strings, table resets and the codes
        that name the entry being made. The seed is fixed, so a failure replays. */
    static Gif makeGif (int width, int height, int colours, unsigned seed);
    static juce::Colour paletteColour (int index);

    /** A GIF whose image data is the given codes, each written at the given width, LSB first,
        after a 16-colour screen palette: for streams that no encoder writes. */
    static std::string writeGifCodes (int width, int height, int minimumCodeSize,
                                      const std::vector<std::pair<int, int>>& codesAndWidths);

    /** A PNG chunk with its length and CRC. */
    static std::string pngChunk (const char* type, const std::string& data);
    /** An 8-bit RGB PNG header chunk of that size. */
    static std::string pngHeader (uint32_t width, uint32_t height);
    /** zlib's compression of the bytes. */
    static std::string deflate (const std::string& bytes);
};
} // namespace kestrova::test
