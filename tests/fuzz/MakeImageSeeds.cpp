// Writes the image fuzzer's starting corpus into the folder given as the only argument: small
// whole pictures of each format (PNG with and without alpha, JPEG, GIF plain, interlaced and
// with a transparent colour), so that mutations start from every part of the formats.

#include "tests/downloader/core/ImageWriter.h"

#include <cstdio>

using kestrova::test::ImageWriter;

namespace
{
juce::Image makePicture (int width, int height, bool withAlpha)
{
    juce::Image image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) (x * 29), (juce::uint8) (y * 17),
                                            (juce::uint8) (x ^ y),
                                            (juce::uint8) (withAlpha ? 255 - x * 9 : 255)));
    return image;
}

ImageWriter::Gif makeGif (int width, int height, int colours, bool interlaced, int transparent)
{
    ImageWriter::Gif gif;
    gif.width = width;
    gif.height = height;
    gif.colours = colours;
    gif.interlaced = interlaced;
    gif.transparentIndex = transparent;
    for (int i = 0; i < width * height; ++i)
        gif.indices.push_back ((juce::uint8) ((i / 3 + i % 5) % colours));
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
        {"rgb.png", ImageWriter::writePng (makePicture (7, 5, false))},
        {"argb.png", ImageWriter::writePng (makePicture (6, 4, true))},
        {"picture.jpg", ImageWriter::writeJpeg (makePicture (16, 9, false))},
        {"plain.gif", ImageWriter::writeGif (makeGif (9, 7, 16, false, -1))},
        {"interlaced.gif", ImageWriter::writeGif (makeGif (5, 11, 4, true, 2))},
        {"many.gif", ImageWriter::writeGif (makeGif (40, 30, 256, false, -1))},
    };
    for (const auto& [name, bytes] : seeds)
        if (!folder.getChildFile (name).replaceWithData (bytes.data (), bytes.size ()))
            return 1;
    return 0;
}
