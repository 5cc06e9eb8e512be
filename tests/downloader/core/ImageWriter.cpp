/*
 * Produces PNG, JPEG and GIF data in memory, both whole pictures and loose pieces from which a
 * test can put together unusual files. PNG and JPEG pictures come from JUCE's encoders, while the
 * GIFs are built by hand: a header and palette, a frame descriptor, then LZW codes that BitWriter
 * packs into sub-blocks. writeGifCodes uses the same frame but takes its codes from the caller.
 * The PNG pieces are a header, a chunk with its checksum, and compressed data.
 */
#include "tests/downloader/core/ImageWriter.h"

#include <map>
#include <random>
#include <zlib.h>

namespace kestrova::test
{
namespace
{
/** LSB-first bits, packed into GIF data sub-blocks at the end. */
class BitWriter
{
public:
    // A new byte begins whenever the bit count reaches a multiple of 8, so codes run across byte
    // borders. Writing 4 and then 1, each 3 bits wide, gives the byte 12: bit 2 from the first
    // code and bit 3 from the second.
    void write (int code, int width)
    {
        for (int bit = 0; bit < width; ++bit, ++bitCount)
        {
            if (bitCount % 8 == 0)
                bytes.push_back (0);
            bytes.back () = (uint8_t)(bytes.back () | (((code >> bit) & 1) << (bitCount % 8)));
        }
    }

    // Each block is a length byte and at most 255 data bytes, and a zero length ends the list. 300
    // bytes become blocks of 255 and 45 and the end mark, 303 bytes in all.
    std::string toSubBlocks () const
    {
        std::string out;
        for (size_t at = 0; at < bytes.size (); at += 255)
        {
            const auto length = std::min<size_t> (255, bytes.size () - at);
            out += (char)length;
            out.append (reinterpret_cast<const char*> (bytes.data () + at), length);
        }
        return out + '\0';
    }

private:
    std::vector<uint8_t> bytes;
    size_t bitCount = 0;
};

// Low byte first, as GIF wants it: 300 becomes 0x2c 0x01.
void appendShort (std::string& out, int value)
{
    out += (char)(value & 0xff);
    out += (char)((value >> 8) & 0xff);
}

// The smallest width that can number the colours, but at least 1: 5 colours need 3 bits, 4 need 2.
int bitsFor (int colours)
{
    int bits = 1;
    while ((1 << bits) < colours)
        ++bits;
    return bits;
}

std::string gifPalette (int colours, bool black = false)
{
    std::string out;
    for (int i = 0; i < colours; ++i)
    {
        const auto colour = black ? juce::Colours::black : ImageWriter::paletteColour (i);
        out += (char)colour.getRed ();
        out += (char)colour.getGreen ();
        out += (char)colour.getBlue ();
    }
    return out;
}

// The screen is 1 by 1 whatever the frame's size. The flag byte marks a palette and holds its bits
// less one, so 16 colours give 0x83. That field can only state powers of two, so colours should be
// one, or the palette is shorter than stated.
std::string gifStart (int colours, bool black = false)
{
    std::string out = "GIF89a";
    appendShort (out, 1);
    appendShort (out, 1);
    out += (char)(0x80 | (bitsFor (colours) - 1));
    out += '\0';
    out += '\0';
    return out + gifPalette (colours, black);
}

void appendFrameDescriptor (std::string& out, int width, int height, uint8_t flags)
{
    out += ',';
    appendShort (out, 0);
    appendShort (out, 0);
    appendShort (out, width);
    appendShort (out, height);
    out += (char)flags;
}
} // namespace

juce::Image ImageWriter::makePicture (int width, int height, bool withAlpha)
{
    juce::Image image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
    // The channels wrap at 256, which is harmless for a test pattern. Alpha falls by 5 per column,
    // reaches 0 at column 51 and starts again at 251.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((uint8_t)(x * 9), (uint8_t)(y * 13), (uint8_t)(x * y),
                                            (uint8_t)(withAlpha ? 255 - x * 5 : 255)));
    return image;
}

ImageWriter::Gif ImageWriter::makeGif (int width, int height, int colours, unsigned seed)
{
    std::mt19937 random (seed);
    Gif gif;
    gif.width = width;
    gif.height = height;
    gif.colours = colours;
    // Every third row is random and the others are runs of 7 equal indices, so the encoder meets
    // both short and long matches. The same seed gives the same picture.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            gif.indices.push_back (
                (uint8_t)(y % 3 == 0 ? random () % (unsigned)colours : (x / 7 + y) % colours));
    return gif;
}

std::string ImageWriter::writePng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return std::string (static_cast<const char*> (out.getData ()), out.getDataSize ());
}

std::string ImageWriter::writeJpeg (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat ().writeImageToStream (image, out);
    return std::string (static_cast<const char*> (out.getData ()), out.getDataSize ());
}

// Green alone differs for each index from 0 to 255, so no two entries are alike. Index 1 gives 37,
// 254, 98.
juce::Colour ImageWriter::paletteColour (int index)
{
    return juce::Colour ((uint8_t)(index * 37), (uint8_t)(255 - index), (uint8_t)(index * 91 + 7));
}

std::string ImageWriter::writeGif (const Gif& gif)
{
    const int colourBits = bitsFor (gif.colours);
    // GIF allows no minimum below 2, even for two colours. A value of 0 or more set in the Gif
    // replaces the computed one.
    const int minimumCodeSize =
        gif.minimumCodeSize >= 0 ? gif.minimumCodeSize : std::max (2, colourBits);
    // The clear code is followed by the end code and then the first free code: 16, 17 and 18 for a
    // minimum size of 4.
    const int clearCode = 1 << minimumCodeSize;

    // With a palette of its own, the frame's colours must not come from the screen's (black).
    std::string out = gif.localPalette ? gifStart (4, true) : gifStart (gif.colours);
    if (gif.transparentIndex >= 0)
    {
        out += "\x21\xf9\x04\x01";
        // Built with an explicit length, because appending a plain literal would stop at its first
        // zero.
        out += std::string ("\0\0", 2);
        out += (char)gif.transparentIndex;
        out += '\0';
    }
    // Interlacing only sets the flag here; the indices go out in their stored order.
    uint8_t flags = gif.interlaced ? 0x40 : 0;
    if (gif.localPalette)
        flags = (uint8_t)(flags | 0x80 | (colourBits - 1));
    appendFrameDescriptor (out, gif.width, gif.height, flags);
    if (gif.localPalette)
        out += gifPalette (1 << colourBits);
    out += (char)minimumCodeSize;

    BitWriter bits;
    int codeSize = minimumCodeSize + 1;
    int nextCode = clearCode + 2;
    // Maps a known code and the index after it to the code for both together. Single indices need
    // no entry, as they are their own codes.
    std::map<std::pair<int, int>, int> table;
    bits.write (clearCode, codeSize);
    int prefix = -1;
    for (const auto index : gif.indices)
    {
        if (prefix < 0)
        {
            prefix = index;
            continue;
        }
        if (const auto found = table.find ({prefix, index}); found != table.end ())
        {
            prefix = found->second;
            continue;
        }
        bits.write (prefix, codeSize);
        // With 16 colours codes start 5 bits wide. Once code 32 has been given out, nextCode is 33
        // and the width becomes 6.
        table[{prefix, index}] = nextCode++;
        // The decoder makes each entry one code later, so it widens one code later too.
        if (nextCode > (1 << codeSize) && codeSize < 12)
            ++codeSize;
        // Codes cannot be wider than 12 bits, so the table starts over here. The clear code must
        // go out at the old width, before codeSize is reset.
        if (nextCode == 4096)
        {
            bits.write (clearCode, codeSize);
            table.clear ();
            nextCode = clearCode + 2;
            codeSize = minimumCodeSize + 1;
        }
        prefix = index;
    }
    // The last match is still pending after the loop. A picture without indices has none and gets
    // just the clear and end codes.
    if (prefix >= 0)
        bits.write (prefix, codeSize);
    bits.write (clearCode + 1, codeSize);
    return out + bits.toSubBlocks () + ';';
}

// Writes the codes exactly as given, each at its own width. Nothing is added, not even a clear or
// end code, so the caller has to supply them if the stream needs them.
std::string ImageWriter::writeGifCodes (int width, int height, int minimumCodeSize,
                                        const std::vector<std::pair<int, int>>& codesAndWidths)
{
    std::string out = gifStart (16);
    appendFrameDescriptor (out, width, height, 0);
    out += (char)minimumCodeSize;
    BitWriter bits;
    for (const auto& [code, width_] : codesAndWidths)
        bits.write (code, width_);
    return out + bits.toSubBlocks () + ';';
}

// The length counts the data alone, while the checksum covers the type and the data; both are
// written high byte first. The type must have four characters.
std::string ImageWriter::pngChunk (const char* type, const std::string& data)
{
    std::string out;
    const auto length = (uint32_t)data.size ();
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)((length >> shift) & 0xff);
    const auto body = std::string (type, 4) + data;
    const auto crc =
        (uint32_t)crc32 (0, reinterpret_cast<const Bytef*> (body.data ()), (uInt)body.size ());
    out += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)((crc >> shift) & 0xff);
    return out;
}

std::string ImageWriter::pngHeader (uint32_t width, uint32_t height)
{
    std::string data;
    for (auto value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            data += (char)((value >> shift) & 0xff);
    data += std::string ("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive, none
    return std::string ("\x89PNG\r\n\x1a\n", 8) + pngChunk ("IHDR", data);
}

std::string ImageWriter::deflate (const std::string& bytes)
{
    // compressBound gives room for the worst case. compress then puts the real length into size,
    // and the string is cut to it.
    auto size = compressBound ((uLong)bytes.size ());
    std::string out (size, '\0');
    compress (reinterpret_cast<Bytef*> (out.data ()), &size,
              reinterpret_cast<const Bytef*> (bytes.data ()), (uLong)bytes.size ());
    out.resize (size);
    return out;
}
} // namespace kestrova::test
