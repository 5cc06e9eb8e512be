/*
 * Turns the bytes of a GIF into an image of its first frame, in one forward pass over the input.
 * decode walks the blocks after the header, remembering the global palette and a transparent
 * index, until it meets a frame and hands the same reader to readFrame. That gathers the
 * compressed sub-blocks into one buffer, has decodeLzw expand them to palette indices, and maps
 * each stored row to its place and each index to a colour. The reader's position is the shared
 * state, so blocks must be consumed in file order and completely. A failure at any stage ends in a
 * null image.
 */
#include "downloader/core/GifDecoder.h"

#include "downloader/core/ProductImageDecoder.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
/** Reads forward through the input; every read past its end fails and keeps failing. */
class ByteReader
{
public:
    ByteReader (const uint8_t* bytes, size_t length) : data (bytes), size (length) {}

    bool read (uint8_t* out, size_t count)
    {
        // Subtracting keeps the test free of overflow, because position never exceeds size;
        // position + count could wrap for a huge count.
        if (count > size - position)
        {
            // Moving to the end makes the failure stick: a shorter read that would still have
            // fitted fails too, so readFrame can read five fields in a row and check them
            // together.
            position = size;
            return false;
        }
        std::memcpy (out, data + position, count);
        position += count;
        return true;
    }

    std::optional<uint8_t> readByte ()
    {
        uint8_t value = 0;
        return read (&value, 1) ? std::optional<uint8_t> (value) : std::nullopt;
    }

    std::optional<int> readShort ()
    {
        uint8_t bytes[2];
        // The low byte comes first: 0x2C followed by 0x01 gives 0x2C | 0x100 = 300.
        return read (bytes, 2) ? std::optional<int> (bytes[0] | (bytes[1] << 8)) : std::nullopt;
    }

    /** Appends the data sub-blocks up to their zero terminator to out. */
    bool readSubBlocks (std::vector<uint8_t>& out)
    {
        for (;;)
        {
            const auto length = readByte ();
            if (!length)
                return false;
            if (*length == 0)
                return true;
            // A length byte is at most 255, so the largest sub-block just fits.
            uint8_t block[255];
            if (!read (block, *length))
                return false;
            out.insert (out.end (), block, block + *length);
        }
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

using Palette = std::vector<juce::PixelARGB>;

// Reads a colour table whose size is coded in the low three bits of flags: 0 gives 2 colours and 7
// gives 256. The caller tests the 0x80 bit first, which tells whether a table is there at all.
std::optional<Palette> readPalette (ByteReader& reader, uint8_t flags)
{
    const size_t count = size_t (2) << (flags & 7);
    Palette palette (count);
    for (auto& colour : palette)
    {
        uint8_t rgb[3];
        if (!reader.read (rgb, 3))
            return std::nullopt;
        colour.setARGB (0xff, rgb[0], rgb[1], rgb[2]);
    }
    return palette;
}

/** The LZW codes of a frame, least significant bit first. */
class CodeReader
{
public:
    explicit CodeReader (const std::vector<uint8_t>& bytes) : data (bytes) {}

    std::optional<int> read (int width)
    {
        // A code cut off by the end of the data counts as missing, so leftover padding bits are
        // not returned as a short code.
        if (bitPosition + (size_t)width > data.size () * 8)
            return std::nullopt;
        int code = 0;
        // Codes may straddle bytes. With 0x8C (binary 10001100) and width 3, the first code is 100
        // = 4 and the second 001 = 1; the third takes the two top bits and then the lowest bit of
        // the next byte.
        for (int bit = 0; bit < width; ++bit, ++bitPosition)
            code |= ((data[bitPosition >> 3] >> (bitPosition & 7)) & 1) << bit;
        return code;
    }

private:
    // Held by reference, so the buffer must outlive the reader.
    const std::vector<uint8_t>& data;
    size_t bitPosition = 0;
};

/** Decodes the frame's pixel indices; false when the stream is damaged or ends before every
    pixel has its index. Codes after the last pixel are not read. */
bool decodeLzw (const std::vector<uint8_t>& stream, int minimumCodeSize,
                std::vector<uint8_t>& pixels)
{
    constexpr int maxCodes = 4096;
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;

    // An entry is stored as the code of a shorter string plus one final index, so a string is
    // recovered from its end to its start. The stack reverses it again.
    std::array<uint16_t, maxCodes> prefix{};
    std::array<uint8_t, maxCodes> suffix{};
    std::array<uint8_t, maxCodes + 1> stack{};
    for (int code = 0; code < clearCode; ++code)
        suffix[(size_t)code] = (uint8_t)code;

    CodeReader codes (stream);
    int codeSize = minimumCodeSize + 1;
    // The two codes after the plain indices are reserved for clear and end, so the first free
    // entry is clearCode + 2: with a minimum size of 2, clear is 4, end is 5 and entries start at
    // 6.
    int nextCode = clearCode + 2;
    int previous = -1;
    uint8_t firstOfPrevious = 0;
    size_t written = 0;

    while (written < pixels.size ())
    {
        const auto read = codes.read (codeSize);
        if (!read || *read == endCode)
            return false;
        int code = *read;
        if (code == clearCode)
        {
            // The old entries need no wiping: codes above nextCode are refused, so a stale one
            // cannot be reached before it is overwritten.
            codeSize = minimumCodeSize + 1;
            nextCode = clearCode + 2;
            previous = -1;
            continue;
        }

        size_t depth = 0;
        if (previous < 0)
        {
            // Straight after a clear there are no entries yet, so only a plain index is valid, and
            // with no previous string no entry is added.
            if (code > clearCode)
                return false;
            stack[depth++] = (uint8_t)code;
        }
        else
        {
            if (code > nextCode || (code == nextCode && nextCode == maxCodes))
                return false;
            const int incoming = code;
            if (code == nextCode)
            {
                // The code names the entry this very step is about to create: the previous string
                // followed by its own first index. With minimum size 2, the codes 1 then 6 give 1
                // and then 1 1. The repeated index is pushed first because the stack is emptied
                // from the top.
                stack[depth++] = firstOfPrevious;
                code = previous;
            }
            // Every entry's prefix is an older entry, so the chain ends within the table.
            while (code > clearCode)
            {
                stack[depth++] = suffix[(size_t)code];
                code = prefix[(size_t)code];
            }
            stack[depth++] = suffix[(size_t)code];
            // A full table stays frozen and its codes remain usable until a clear code empties it.
            if (nextCode < maxCodes)
            {
                prefix[(size_t)nextCode] = (uint16_t)previous;
                suffix[(size_t)nextCode] = suffix[(size_t)code];
                // The width grows as soon as the next entry needs another bit: at minimum size 2
                // it starts at 3, and adding entry 7 makes nextCode 8 = 1 << 3, so the following
                // code is read with 4 bits. It stays at 12 because the table ends at 4096.
                if (++nextCode == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }
            code = incoming;
        }

        // The top of the stack is the string's first index; it must be taken before the loop below
        // empties the stack.
        firstOfPrevious = stack[depth - 1];
        previous = code;
        while (depth > 0 && written < pixels.size ())
            pixels[written++] = stack[--depth];
    }
    return true;
}

/** The row that the frame's n-th stored row is drawn on. */
int getRowOf (int storedRow, int height, bool interlaced)
{
    if (!interlaced)
        return storedRow;
    // Interlaced rows are stored in four passes. For height 10 these hold 2, 1, 2 and 5 rows, so
    // stored row 3 skips the first two passes (3 - 2 - 1 = 0) and lands on row 2.
    const int passStarts[] = {0, 4, 2, 1};
    const int passSteps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
    {
        const int rowsInPass =
            passStarts[pass] < height
                ? (height - passStarts[pass] + passSteps[pass] - 1) / passSteps[pass]
                : 0;
        if (storedRow < rowsInPass)
            return passStarts[pass] + storedRow * passSteps[pass];
        storedRow -= rowsInPass;
    }
    return 0;
}

// Expects the reader just behind the ',' that introduces a frame. A transparentIndex of -1 means
// none, and as indices run from 0 to 255 it matches no pixel.
juce::Image readFrame (ByteReader& reader, const std::optional<Palette>& globalPalette,
                       int transparentIndex)
{
    const auto left = reader.readShort ();
    const auto top = reader.readShort ();
    const auto width = reader.readShort ();
    const auto height = reader.readShort ();
    const auto flags = reader.readByte ();
    if (!left || !top || !width || !height || !flags ||
        !ProductImageDecoder::isAllowedSize (*width, *height))
        return {};

    std::optional<Palette> palette = globalPalette;
    // A frame's own table replaces the global one even when reading it fails: the palette is then
    // empty and the frame is refused, not drawn in the wrong colours.
    if ((*flags & 0x80) != 0)
        palette = readPalette (reader, *flags);
    const auto minimumCodeSize = reader.readByte ();
    if (!palette || !minimumCodeSize || *minimumCodeSize < 2 || *minimumCodeSize > 8)
        return {};

    // Sub-blocks are joined before decoding because an LZW code may begin in one and end in the
    // next.
    std::vector<uint8_t> stream;
    if (!reader.readSubBlocks (stream))
        return {};
    std::vector<uint8_t> indices ((size_t)*width * (size_t)*height);
    if (!decodeLzw (stream, *minimumCodeSize, indices))
        return {};

    const bool hasAlpha = transparentIndex >= 0;
    // The image starts cleared, which lets the loop below leave transparent pixels untouched.
    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, *width, *height, true);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    const bool interlaced = (*flags & 0x40) != 0;
    for (int stored = 0; stored < *height; ++stored)
    {
        const int y = getRowOf (stored, *height, interlaced);
        const auto* row = indices.data () + (size_t)stored * (size_t)*width;
        for (int x = 0; x < *width; ++x)
        {
            const int index = row[x];
            if (index == transparentIndex)
                continue; // cleared already
            const auto colour = index < (int)palette->size () ? (*palette)[(size_t)index]
                                                              : juce::PixelARGB (0xff, 0, 0, 0);
            ProductImageDecoder::writePixel (out, x, y, 0xff, colour.getRed (), colour.getGreen (),
                                             colour.getBlue ());
        }
    }
    return image;
}
} // namespace

juce::Image GifDecoder::decode (const uint8_t* data, size_t size)
{
    ByteReader reader (data, size);
    uint8_t signature[6];
    if (!reader.read (signature, 6) ||
        (std::memcmp (signature, "GIF87a", 6) != 0 && std::memcmp (signature, "GIF89a", 6) != 0))
        return {};

    // The logical screen: its size is not used, the frame brings its own.
    uint8_t screen[7];
    if (!reader.read (screen, 7))
        return {};
    std::optional<Palette> globalPalette;
    // The table follows the screen block directly, so it has to be read here even if the frame
    // brings its own; otherwise its bytes would be taken for block introducers.
    if ((screen[4] & 0x80) != 0 && !(globalPalette = readPalette (reader, screen[4])))
        return {};

    int transparentIndex = -1;
    for (;;)
    {
        const auto introducer = reader.readByte ();
        if (!introducer)
            return {};
        if (*introducer == ',')
            return readFrame (reader, globalPalette, transparentIndex);
        if (*introducer != '!')
            return {}; // the trailer before any frame, or damage

        const auto label = reader.readByte ();
        if (!label)
            return {};
        // Extensions of every kind are read to their terminator, since that is the only way to
        // reach the next introducer.
        std::vector<uint8_t> extension;
        if (!reader.readSubBlocks (extension))
            return {};
        // Bit 0 of the first byte says that a transparent index is present; the index itself is
        // the fourth byte.
        if (*label == 0xf9 && extension.size () >= 4 && (extension[0] & 1) != 0)
            transparentIndex = extension[3];
    }
}
