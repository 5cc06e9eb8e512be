/*
 * Checks the leading bytes, hands them to a PNG, JPEG or GIF reader and gives back a juce image,
 * null on any failure. The PNG and JPEG readers work in two library steps, header then rows, with
 * the size check and the allocations between them. Each step sets its own jump target, and the
 * library's error callback jumps back to it. Buffers and library structures belong to the decode
 * functions, whose frames no jump leaves, so their destructors run on every path.
 */
#include "downloader/core/ProductImageDecoder.h"

#include "downloader/core/GifDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it names the warning codes that jpeglib.h's manager reports.
#include <jerror.h>
#include <png.h>

// The functions below that call setjmp keep only trivially destructible objects in their own
// frames: a jump back into a frame skips the destructors of what the jumped-over code made.

namespace
{
//==============================================================================
struct PngSource
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Position never passes size, so the subtraction cannot wrap. png_error does not return, so a
// short source never reaches the copy.
void readPngBytes (png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*> (png_get_io_ptr (png));
    if (length > source->size - source->position)
        png_error (png, "the file ends early");
    std::memcpy (out, source->data + source->position, length);
    source->position += length;
}

// libpng requires that an error handler does not return. The jump lands in readPngHeader or
// readPngRows, whichever set its target last, and that function returns false.
[[noreturn]] void onPngError (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void onPngWarning (png_structp, png_const_charp) {}

/** libpng's read structures, freed however the reading ends. */
struct PngReader
{
    PngReader ()
    {
        // If this fails, info stays null too, so decodePng needs to test only info.
        png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
        if (png != nullptr)
            info = png_create_info_struct (png);
    }

    ~PngReader ()
    {
        if (png != nullptr)
            png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
};

struct PngLayout
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    size_t rowBytes = 0;
    bool hasAlpha = false;
};

/** Reads the header and sets the output to 8-bit RGBA rows. */
bool readPngHeader (PngReader& reader, PngSource& source, PngLayout& layout)
{
    auto* png = reader.png;
    auto* info = reader.info;
    // The target is valid only while this frame lives, which is why readPngRows sets a new one
    // before it calls the library again.
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_set_read_fn (png, &source, readPngBytes);
    png_set_user_limits (png, ProductImageDecoder::maxSide, ProductImageDecoder::maxSide);
    png_read_info (png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR (png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    const bool transparentColour = png_get_valid (png, info, PNG_INFO_tRNS) != 0;

    if (bitDepth == 16)
        png_set_strip_16 (png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb (png);
    // The palette type carries the colour bit as well, so this test and the one for grey to RGB
    // leave palette images to png_set_palette_to_rgb.
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8 (png);
    if (transparentColour)
        png_set_tRNS_to_alpha (png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb (png);
    // Adds a fourth byte of 0xff where the picture has no alpha of its own, so each row has the
    // same layout: 100 pixels take 400 bytes, which decodePng checks.
    png_set_filler (png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling (png);
    // Applies the transformations requested above; only after this does png_get_rowbytes give the
    // size of the converted row.
    png_read_update_info (png, info);

    layout.width = width;
    layout.height = height;
    layout.rowBytes = png_get_rowbytes (png, info);
    layout.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparentColour;
    return true;
}

bool readPngRows (PngReader& reader, png_bytepp rows)
{
    if (setjmp (png_jmpbuf (reader.png)) != 0)
        return false;
    png_read_image (reader.png, rows);
    // The chunks after the pixels up to the end chunk: a file cut anywhere fails.
    png_read_end (reader.png, nullptr);
    return true;
}

juce::Image decodePng (const uint8_t* data, size_t size)
{
    PngReader reader;
    if (reader.info == nullptr)
        return {};

    PngSource source{data, size, 0};
    PngLayout layout;
    if (!readPngHeader (reader, source, layout) ||
        !ProductImageDecoder::isAllowedSize (layout.width, layout.height) ||
        layout.rowBytes != (size_t)layout.width * 4)
        return {};

    // Both vectors live here and not in readPngRows, where a jump would skip their destructors.
    // The size check above keeps pixels to at most 16 Mi pixels of 4 bytes, 64 MiB.
    std::vector<uint8_t> pixels (layout.rowBytes * layout.height);
    std::vector<png_bytep> rows (layout.height);
    for (size_t y = 0; y < rows.size (); ++y)
        rows[y] = pixels.data () + y * layout.rowBytes;
    if (!readPngRows (reader, rows.data ()))
        return {};

    const auto width = (int)layout.width;
    const auto height = (int)layout.height;
    // The image is not cleared, since the loop below writes every pixel. Without alpha the fourth
    // byte is the 0xff filler, so the colours pass unchanged.
    juce::Image image (layout.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height,
                       false);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* in = rows[(size_t)y];
        for (int x = 0; x < width; ++x, in += 4)
            ProductImageDecoder::writePixel (out, x, y, in[3], in[0], in[1], in[2]);
    }
    return image;
}

//==============================================================================
/** libjpeg's error manager with the jump of the protected call under way. */
struct JpegErrors
{
    // Must stay the first member: the callbacks get a pointer to the manager and cast it back to
    // JpegErrors.
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    bool endedEarly = false;
};

// libjpeg's default handler ends the process, and a replacement must not return either.
[[noreturn]] void onJpegError (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void onJpegMessage (j_common_ptr info, int level)
{
    // Corrupt-data warnings pass (many pictures in use have them and show fine). Pixel data
    // that ends early is filled in with grey by the library and counts as broken here: a
    // file that ends (JWRN_JPEG_EOF), or a scan that meets the next marker, the end of the
    // image included, before its last block (JWRN_HIT_MARKER).
    const auto code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        reinterpret_cast<JpegErrors*> (info->err)->endedEarly = true;
}

// Keeps the library's message texts off the standard error stream.
void onJpegOutput (j_common_ptr) {}

// Owns the decompressor together with its error state. info.err points into the same object, so a
// reader must stay where it was built.
struct JpegReader
{
    JpegReader ()
    {
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = onJpegError;
        errors.manager.emit_message = onJpegMessage;
        errors.manager.output_message = onJpegOutput;
    }

    ~JpegReader ()
    {
        if (created)
            jpeg_destroy_decompress (&info);
    }

    jpeg_decompress_struct info{};
    JpegErrors errors;
    bool created = false;
};

bool readJpegHeader (JpegReader& reader, const uint8_t* data, size_t size)
{
    if (setjmp (reader.errors.jump) != 0)
        return false;
    jpeg_create_decompress (&reader.info);
    // Set only once creation has returned; after an error inside it the destructor leaves the
    // structure alone.
    reader.created = true;
    // The library reads straight from data, which must stay valid until the rows are read.
    jpeg_mem_src (&reader.info, data, (unsigned long)size);
    if (jpeg_read_header (&reader.info, TRUE) != JPEG_HEADER_OK)
        return false;
    reader.info.out_color_space = JCS_RGB;
    // Gives the output size before decompression starts, so decodeJpeg can refuse a picture before
    // allocating its image and row.
    jpeg_calc_output_dimensions (&reader.info);
    return true;
}

bool readJpegRows (JpegReader& reader, uint8_t* row, const juce::Image::BitmapData& out)
{
    auto& info = reader.info;
    if (setjmp (reader.errors.jump) != 0)
        return false;
    if (!jpeg_start_decompress (&info) || info.output_components != 3)
        return false;
    // Reading a row can raise endedEarly through onJpegMessage, so the flag is asked before each
    // further row.
    while (info.output_scanline < info.output_height && !reader.errors.endedEarly)
    {
        const auto y = (int)info.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines (&info, rows, 1) != 1)
            return false;
        const auto* in = row;
        for (int x = 0; x < (int)info.output_width; ++x, in += 3)
            ProductImageDecoder::writePixel (out, x, y, 0xff, in[0], in[1], in[2]);
    }
    // Finishing before all rows are read is itself a library error, so it is skipped after an
    // early end. It reads on to the end marker and may raise the flag, hence the second look in
    // the return.
    if (!reader.errors.endedEarly)
        jpeg_finish_decompress (&info);
    return !reader.errors.endedEarly;
}

juce::Image decodeJpeg (const uint8_t* data, size_t size)
{
    JpegReader reader;
    if (!readJpegHeader (reader, data, size) ||
        !ProductImageDecoder::isAllowedSize (reader.info.output_width, reader.info.output_height))
        return {};

    juce::Image image (juce::Image::RGB, (int)reader.info.output_width,
                       (int)reader.info.output_height, false);
    // One row of three bytes per pixel, reused for each line and kept outside the frame that a
    // jump returns to.
    std::vector<uint8_t> row ((size_t)reader.info.output_width * 3);
    {
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        if (!readJpegRows (reader, row.data (), out))
            return {};
    }
    return image;
}

bool startsWith (const uint8_t* data, size_t size, std::initializer_list<uint8_t> signature)
{
    // The length is compared first, so std::equal does not read past short or empty data.
    return size >= signature.size () && std::equal (signature.begin (), signature.end (), data);
}
} // namespace

// Both formats get the premultiplied colour: alpha 128 with red 200 stores red 100, while alpha
// 255 leaves the colour as it is. An RGB target drops the alpha.
void ProductImageDecoder::writePixel (const juce::Image::BitmapData& out, int x, int y,
                                      juce::uint8 alpha, juce::uint8 red, juce::uint8 green,
                                      juce::uint8 blue) noexcept
{
    juce::PixelARGB pixel;
    pixel.setARGB (alpha, red, green, blue);
    pixel.premultiply ();
    auto* target = out.getPixelPointer (x, y);
    if (out.pixelFormat == juce::Image::ARGB)
        reinterpret_cast<juce::PixelARGB*> (target)->set (pixel);
    else
        reinterpret_cast<juce::PixelRGB*> (target)->set (pixel);
}

bool ProductImageDecoder::isAllowedSize (long long width, long long height)
{
    // The sides are tested before the product, which therefore stays small. 8192 x 2048 is exactly
    // maxPixels and passes; 8192 x 2049 is refused although both sides are allowed.
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide &&
           width * height <= maxPixels;
}

juce::Image ProductImageDecoder::decode (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr)
        return {};
    if (startsWith (bytes, size, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}))
        return decodePng (bytes, size);
    if (startsWith (bytes, size, {0xff, 0xd8, 0xff}))
        return decodeJpeg (bytes, size);
    // The shared start of GIF87a and GIF89a; GifDecoder gets the whole data, signature included.
    if (startsWith (bytes, size, {'G', 'I', 'F', '8'}))
        return GifDecoder::decode (bytes, size);
    return {};
}
