#include "downloader/core/ProductImageCache.h"
#include "downloader/core/ProductImageDecoder.h"
#include "tests/downloader/core/ImageWriter.h"
#include "tests/downloader/core/ProductFixture.h"

namespace kestrova::test
{
namespace
{
juce::Image decode (const std::string& bytes)
{
    return ProductImageDecoder::decode (bytes.data (), bytes.size ());
}

struct Picture
{
    const char* name;
    std::string bytes;
    size_t wholeFrom; ///< every cut shorter than this is refused
};

// Gives one valid picture per format, used both for cutting and for damaging. PNG and JPEG need
// their last byte to count as whole, so their limit is the full size.
std::vector<Picture> makeWholePictures ()
{
    std::vector<Picture> pictures;
    const auto png = ImageWriter::writePng (ImageWriter::makePicture (24, 16, true));
    pictures.push_back ({"PNG", png, png.size ()});
    const auto jpeg = ImageWriter::writeJpeg (ImageWriter::makePicture (32, 24, false));
    pictures.push_back ({"JPEG", jpeg, jpeg.size ()});
    auto gif = ImageWriter::makeGif (40, 30, 16, 7);
    gif.transparentIndex = 3;
    const auto gifBytes = ImageWriter::writeGif (gif);
    // A GIF is whole with its frame; the trailer after it adds nothing.
    pictures.push_back ({"GIF", gifBytes, gifBytes.size () - 1});
    return pictures;
}

/** The JPEG of the picture with the width and height of its frame header replaced; the header
    is found by walking the segments from the start. */
std::string withJpegFrameSize (const juce::Image& picture, int width, int height)
{
    auto bytes = ImageWriter::writeJpeg (picture);
    // Starts behind the two-byte start marker. A segment's length field counts itself but not its
    // marker, so the step is 2 plus the length: a length of 16 at offset 2 leads to offset 20. The
    // walk stops at marker 0xc0, the baseline frame header, or near the end of the data.
    size_t frameStart = 2;
    while (frameStart + 4 < bytes.size () && (uint8_t)bytes[frameStart + 1] != 0xc0)
        frameStart +=
            2 + (size_t)(((uint8_t)bytes[frameStart + 2] << 8) | (uint8_t)bytes[frameStart + 3]);
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_LT (frameStart + 9, bytes.size ());
    // The size follows the marker, the length and one precision byte, hence offset 5. Height comes
    // before width, high byte first: 8192 x 2048 gives 08 00 20 00. Four bytes replace four, so
    // the segment lengths stay right.
    const char size[] = {(char)(height >> 8), (char)height, (char)(width >> 8), (char)width};
    return bytes.replace (frameStart + 5, 4, size, 4);
}

// Compares the image with the colour indices the GIF was written from, so no second GIF decoder is
// needed as a reference. The ASSERTs leave this helper early and keep the loops away from an image
// of another size.
void expectPixelsOf (const ImageWriter::Gif& gif, const juce::Image& image)
{
    ASSERT_TRUE (image.isValid ());
    ASSERT_EQ (image.getWidth (), gif.width);
    ASSERT_EQ (image.getHeight (), gif.height);
    // Interlaced frames store rows 0, 8, 16... then 4, 12... then 2, 6... then the odd rows.
    std::vector<int> rows;
    // Builds the map from stored row to shown row. For height 11 it is 0, 8, 4, 2, 6, 10, 1, 3, 5,
    // 7, 9, so the stored row 3 belongs at y = 2.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < gif.height; y += step)
            rows.push_back (y);
    // Mismatches are summed, so a bad picture gives one failure and not one per pixel.
    int wrong = 0;
    for (int stored = 0; stored < gif.height; ++stored)
        for (int x = 0; x < gif.width; ++x)
        {
            const int y = gif.interlaced ? rows[(size_t)stored] : stored;
            // The indices lie in stored order, so they are addressed by stored while the image is
            // addressed by y.
            const int index = gif.indices[(size_t)(stored * gif.width + x)];
            const auto expected = index == gif.transparentIndex
                                      ? juce::Colours::transparentBlack
                                      : ImageWriter::paletteColour (index);
            wrong += image.getPixelAt (x, y) != expected ? 1 : 0;
        }
    EXPECT_EQ (wrong, 0);
}
} // namespace

TEST (ProductImages, WholePicturesOfEachFormatDecodeToTheirPixels)
{
    // The framework's loaders read whole pictures right; they are the reference here.
    const struct
    {
        const char* name;
        std::string bytes;
        // Set where the decoded pixels must also equal the generated source. JPEG changes pixels,
        // and the PNG with alpha differs from the source below, which is made without alpha.
        bool lossless;
    } pictures[] = {
        {"PNG", ImageWriter::writePng (ImageWriter::makePicture (24, 16, false)), true},
        {"PNG with alpha", ImageWriter::writePng (ImageWriter::makePicture (24, 16, true)), false},
        {"JPEG", ImageWriter::writeJpeg (ImageWriter::makePicture (32, 24, false)), false},
    };
    for (const auto& c : pictures)
    {
        SCOPED_TRACE (c.name);
        const auto image = decode (c.bytes);
        const auto reference = juce::ImageFileFormat::loadFrom (c.bytes.data (), c.bytes.size ());
        ASSERT_TRUE (image.isValid ());
        // Must hold before the loops, which read both images at the same coordinates.
        ASSERT_EQ (image.getBounds (), reference.getBounds ());
        EXPECT_EQ (image.hasAlphaChannel (), reference.hasAlphaChannel ());
        const auto source = ImageWriter::makePicture (image.getWidth (), image.getHeight (), false);
        int wrong = 0;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
            {
                // A lossless picture is checked twice per pixel, so one bad pixel may add 2 to the
                // count.
                wrong += image.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;
                if (c.lossless)
                    wrong += image.getPixelAt (x, y) != source.getPixelAt (x, y) ? 1 : 0;
            }
        EXPECT_EQ (wrong, 0);
    }

    struct GifCase
    {
        const char* name;
        ImageWriter::Gif gif;
    };
    std::vector<GifCase> gifs;
    gifs.push_back ({"16 colours", ImageWriter::makeGif (40, 30, 16, 1)});
    // 256 colours of noise over 160 x 120 fill the table to its last 12-bit code many times.
    gifs.push_back ({"256 colours, table resets", ImageWriter::makeGif (160, 120, 256, 2)});
    gifs.push_back ({"4 colours of runs", ImageWriter::makeGif (64, 9, 4, 3)});
    // A height of 11 is no multiple of 8, so the four passes have unequal lengths: 2, 1, 3 and 5
    // rows.
    auto interlaced = ImageWriter::makeGif (13, 11, 16, 4);
    interlaced.interlaced = true;
    gifs.push_back ({"interlaced", interlaced});
    // Its colours come from the frame's own table, and index 2 must come out as transparent black
    // whatever that table holds.
    auto local = ImageWriter::makeGif (12, 10, 8, 5);
    local.localPalette = true;
    local.transparentIndex = 2;
    gifs.push_back ({"own palette and a transparent colour", local});
    for (const auto& c : gifs)
    {
        SCOPED_TRACE (c.name);
        expectPixelsOf (c.gif, decode (ImageWriter::writeGif (c.gif)));
    }
}

// The loops try every length and every byte position of small pictures, so the cost grows with the
// square of the picture size; keep the pictures small.
TEST (ProductImages, EveryCutAndEveryDamagedByteIsSurvivedAndACutPictureIsRefused)
{
    for (const auto& picture : makeWholePictures ())
    {
        SCOPED_TRACE (picture.name);
        // Without this check, a decoder that refuses everything would pass the cut test.
        ASSERT_TRUE (decode (picture.bytes).isValid ());

        int cutsTaken = 0;
        // Starts at length 0, so empty input is covered as well.
        for (size_t length = 0; length < picture.bytes.size (); ++length)
        {
            // Cuts at or above wholeFrom are decoded too, but either result is accepted. That
            // concerns the GIF without its trailer.
            const auto image = decode (picture.bytes.substr (0, length));
            if (length < picture.wholeFrom)
                cutsTaken += image.isValid () ? 1 : 0;
        }
        EXPECT_EQ (cutsTaken, 0) << "a cut picture showed as whole";

        // Damage anywhere may still leave a picture (a changed colour), never a crash, and
        // never one of a size that no product picture may have.
        int oversized = 0;
        // The complement always differs from the original byte, for example 0x76 for 0x89. The
        // values 0 and 0x7f may equal it, and then the picture is simply decoded undamaged.
        for (size_t at = 0; at < picture.bytes.size (); ++at)
            for (const uint8_t value :
                 {(uint8_t) ~(uint8_t)picture.bytes[at], uint8_t (0), uint8_t (0x7f)})
            {
                // A fresh copy for each value, so no more than one byte differs from the whole
                // picture.
                auto damaged = picture.bytes;
                damaged[at] = (char)value;
                const auto image = decode (damaged);
                if (image.isValid () &&
                    !ProductImageDecoder::isAllowedSize (image.getWidth (), image.getHeight ()))
                    ++oversized;
            }
        EXPECT_EQ (oversized, 0);
    }
}

TEST (ProductImages, HostileHeadersAndStreamsGiveANullImage)
{
    // One row of pixel data, where the header promises a thousand: the framework's PNG loader
    // jumps into a dead stack frame on this one.
    const auto oneRow = ImageWriter::deflate (std::string (1, '\0') + std::string (8 * 3, '\x40'));
    // A row takes 1 filter byte and 8 x 3 colour bytes, 25 in all. The header's 1000 rows would
    // need 25000 bytes, and the stream unpacks to 25.
    const auto fewerRows = ImageWriter::pngHeader (8, 1000) +
                           ImageWriter::pngChunk ("IDAT", oneRow) +
                           ImageWriter::pngChunk ("IEND", "");

    auto badHeaderSum = ImageWriter::writePng (ImageWriter::makePicture (4, 4, false));
    // Offset 29 is the first checksum byte of the header chunk: 8 bytes of signature, 4 of length,
    // 4 of type and 13 of data come before it. Flipping one bit there leaves the header's values
    // intact, so the checksum alone can give the fault away.
    badHeaderSum[29] = (char)(badHeaderSum[29] ^ 1);

    // Whole JPEGs whose frame header claims another size: one too large to allocate, and two
    // whose scans end long before the pixels of that size, which the library would fill in
    // with grey.
    const auto hugeJpeg =
        withJpegFrameSize (ImageWriter::makePicture (16, 16, false), 60000, 60000);
    const auto shortScan = withJpegFrameSize (ImageWriter::makePicture (16, 16, false), 8192, 2048);
    // Only the height differs, 48 for 24, so the width still fits the scan and the data just stops
    // early.
    const auto halfScan = withJpegFrameSize (ImageWriter::makePicture (32, 24, false), 32, 48);

    std::string noPalette = "GIF89a";
    // The lengths 7 and 16 are required here and below: without them the string would end at the
    // literal's first zero byte. Change them together with the literals.
    noPalette += std::string ("\x01\x00\x01\x00\x00\x00\x00", 7);
    noPalette += std::string (",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 16);

    using W = ImageWriter;
    // The GIF cases list pairs of a code and its width in bits. For code size 4, code 16 clears
    // the table, 17 ends the data, and codes start 5 bits wide. After a clear the first code must
    // be a colour, so 20 is refused there. After one colour the next free entry is 18, so 25
    // points beyond the table.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a PNG whose header promises more rows than it holds", fewerRows},
        {"a PNG wider than any picture", W::pngHeader (100000, 1) + W::pngChunk ("IDAT", oneRow)},
        {"a PNG of more pixels than allowed",
         W::pngHeader (8192, 8192) + W::pngChunk ("IDAT", oneRow) + W::pngChunk ("IEND", "")},
        {"a PNG without pixel data", W::pngHeader (8, 8) + W::pngChunk ("IEND", "")},
        {"a PNG whose header checksum is wrong", badHeaderSum},
        {"a JPEG of 60000 x 60000", hugeJpeg},
        {"a JPEG whose header says 8192 x 2048 and whose scan holds 16 x 16", shortScan},
        {"a JPEG whose scan holds half its rows", halfScan},
        {"a GIF of code size 12", W::writeGifCodes (2, 1, 12, {{4096, 13}, {1, 13}, {2, 13}})},
        {"a GIF of code size 0", W::writeGifCodes (2, 1, 0, {{1, 1}, {0, 1}, {0, 1}})},
        {"a GIF of code size 9", W::writeGifCodes (2, 1, 9, {{512, 10}, {1, 10}, {1, 10}})},
        {"a GIF frame of width 0", W::writeGifCodes (0, 5, 4, {{16, 5}, {1, 5}, {17, 5}})},
        {"a GIF frame of 65535 x 65535", W::writeGifCodes (65535, 65535, 4, {{16, 5}, {1, 5}})},
        {"a GIF without colour table", noPalette},
        {"a GIF whose first code is no colour",
         W::writeGifCodes (2, 1, 4, {{16, 5}, {20, 5}, {1, 5}})},
        {"a GIF code beyond the table",
         W::writeGifCodes (3, 1, 4, {{16, 5}, {1, 5}, {25, 5}, {17, 5}})},
        {"a GIF whose codes end before its last pixel",
         W::writeGifCodes (4, 1, 4, {{16, 5}, {1, 5}, {2, 5}, {17, 5}})},
        {"a GIF of nothing but its trailer", std::string ("GIF89a\x01\0\x01\0\0\0\0;", 14)},
        {"bytes of no picture format", std::string ("BM\x36\0\0\0", 6)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (decode (c.bytes).isValid ());
    }
    // This and the next check look at the inputs, not the decoder. Signature, header and chunk
    // framing take 57 bytes, so a limit of 100 leaves no room for many rows of pixels.
    EXPECT_LE (fewerRows.size (), 100u);
    EXPECT_LT (shortScan.size (), 1000u) << "the scan holds no more than 16 x 16 pixels";
    // The counterpart to the refused GIFs: clear, colours 1 and 2, end, for a picture of 2 x 1. It
    // shows that writeGifCodes itself gives readable files, so the refusals come from the altered
    // codes or sizes.
    EXPECT_TRUE (decode (W::writeGifCodes (2, 1, 4, {{16, 5}, {1, 5}, {2, 5}, {17, 5}})).isValid ())
        << "the same codes that the refused GIFs break read as a picture";
}

//==============================================================================
class BrokenProductImages : public ProductFixture
{
protected:
    // The id decides the image path: id 1 asks for "/images/1.png", the key a test passes to
    // setImageReply. Titles and packages stay empty because these tests look at images alone.
    std::vector<UserProduct> makeProducts (std::initializer_list<int> ids)
    {
        const auto base = juce::String (server->getBaseUrl ());
        std::vector<UserProduct> products;
        for (const auto id : ids)
        {
            auto product = makeProduct (id, "Product " + juce::String (id), {}, {});
            product.imageUrl = juce::URL (base + "/images/" + juce::String (id) + ".png");
            products.push_back (product);
        }
        return products;
    }

    // The type says image/png even when the body is part of a JPEG or GIF.
    static standin::ScriptedReply replyWith (const std::string& bytes)
    {
        standin::ScriptedReply reply;
        reply.contentType = "image/png";
        reply.body = bytes;
        return reply;
    }

    // Gives the path without creating the folder; the tests create or delete it themselves.
    juce::File cacheFolder () const { return home.getChildFile ("cache"); }
};

TEST_F (BrokenProductImages, ABrokenPictureIsNeverCachedAndTheNextProductStillGetsItsOwn)
{
    for (const auto& picture : makeWholePictures ())
    {
        SCOPED_TRACE (picture.name);
        ProductImageCache cache (cacheFolder (), *app->api);
        // Removes what the previous round left, as a picture for product 2 still on disk could be
        // shown without a request.
        cacheFolder ().deleteRecursively ();
        // Half the bytes is below wholeFrom for all three formats, so the decoder must refuse the
        // body. Product 2 has no scripted reply and gets the valid default picture.
        setImageReply ("/images/1.png",
                       replyWith (picture.bytes.substr (0, picture.bytes.size () / 2)));

        auto products = makeProducts ({1, 2});
        cache.updateProductImages (products, [] { return false; }, {});
        EXPECT_TRUE (products[0].image.isNull ()) << "the row shows its placeholder";
        EXPECT_FALSE (cache.getCacheFile (1).exists ());
        EXPECT_TRUE (products[1].image.isValid ());
        // Exactly one line, so the broken picture is neither passed over in silence nor reported
        // twice.
        EXPECT_EQ (countLog ("[ProductImageCache] Unreadable product image: " +
                             products[0].imageUrl.toString (true)),
                   1);
        // The URL is the same in each round, so the count must start afresh. Resetting first
        // destroys the old logger before the new one is built; a plain assignment would do it the
        // other way round.
        logger.reset ();
        logger = std::make_unique<CapturingLogger> ();
    }
}

TEST_F (BrokenProductImages, ABrokenCachedPictureIsDroppedOnceAndFetchedAgain)
{
    ProductImageCache cache (cacheFolder (), *app->api);
    ASSERT_TRUE (cacheFolder ().createDirectory ());
    // imagePng must be longer than 60 bytes, or this would be the whole picture and nothing would
    // be dropped.
    const auto cutPng = imagePng.substr (0, 60);
    // Written straight to the paths the cache uses, as if an earlier run had left broken files
    // there.
    for (const auto id : {1, 2})
        ASSERT_TRUE (cache.getCacheFile (id).replaceWithData (cutPng.data (), cutPng.size ()));

    // Three situations in one update: product 1 has a broken file and a URL, product 2 a broken
    // file and no URL, product 3 a URL and no file.
    auto products = makeProducts ({1, 2, 3});
    products[1].imageUrl = juce::URL (); // nothing to fetch it from again
    cache.updateProductImages (products, [] { return false; }, {});

    EXPECT_TRUE (products[0].image.isValid ()) << "fetched again";
    EXPECT_TRUE (products[1].image.isNull ());
    EXPECT_FALSE (cache.getCacheFile (2).exists ()) << "dropped, not read at the next start";
    // The file has the size of the served picture, so the new download has replaced the 60 broken
    // bytes.
    EXPECT_EQ (cache.getCacheFile (1).getSize (), (juce::int64)imagePng.size ());
    for (const auto id : {1, 2})
        EXPECT_EQ (countLog ("[ProductImageCache] Dropping unreadable cached image: " +
                             cache.getCacheFile (id).getFullPathName ()),
                   1);
    // Taken after the first update, so the last check counts the second update's requests alone.
    const auto requests = imageRequests ();

    // Fresh records carry no images, and product 2 has its URL again. Products 1 and 3 must now
    // come from the cache, while product 2 has no file left and costs one request.
    products = makeProducts ({1, 2, 3});
    cache.updateProductImages (products, [] { return false; }, {});
    EXPECT_TRUE (products[0].image.isValid ());
    // The logger still holds the first update's line, so a count of 1 means that the second update
    // dropped nothing for product 1.
    EXPECT_EQ (countLog ("[ProductImageCache] Dropping unreadable cached image: " +
                         cache.getCacheFile (1).getFullPathName ()),
               1);
    EXPECT_EQ (imageRequests (), requests + 1) << "only the dropped picture of product 2";
}
} // namespace kestrova::test
