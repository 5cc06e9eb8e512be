// Writes the image fuzzer's starting corpus into the folder given as the only argument: small
// whole pictures of each format (PNG with and without alpha, JPEG, GIF plain, interlaced and
// with a transparent colour), so that mutations start from every part of the formats.

#include "tests/downloader/core/ImageWriter.h"

#include <cstdio>

using kestrova::test::ImageWriter;

namespace
{
ImageWriter::Gif makeGif (int width, int height, int colours, bool interlaced, int transparent)
{
    auto gif = ImageWriter::makeGif (width, height, colours, (unsigned) (width * height));
    gif.interlaced = interlaced;
    gif.transparentIndex = transparent;
    return gif;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_image_seeds <corpus folder>\n");
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory ().getChildFile (argv[1]));
    const std::pair<const char*, std::string> seeds[] = {
        {"rgb.png", ImageWriter::writePng (ImageWriter::makePicture (7, 5, false))},
        {"argb.png", ImageWriter::writePng (ImageWriter::makePicture (6, 4, true))},
        {"picture.jpg", ImageWriter::writeJpeg (ImageWriter::makePicture (16, 9, false))},
        {"plain.gif", ImageWriter::writeGif (makeGif (9, 7, 16, false, -1))},
        {"interlaced.gif", ImageWriter::writeGif (makeGif (5, 11, 4, true, 2))},
        {"many.gif", ImageWriter::writeGif (makeGif (40, 30, 256, false, -1))},
    };
    for (const auto& [name, bytes] : seeds)
        if (!folder.getChildFile (name).replaceWithData (bytes.data (), bytes.size ()))
            return 1;
    return 0;
}
