/*
 * Copies a rectangle of the X server's screen into a JUCE image and counts the colours in an
 * image, which together let a test poll until a window has drawn more than a flat background. The
 * grab reads the root window over a connection of its own, opened and closed on each call. A
 * failed grab gives an invalid image, which counts as 0 colours, so a polling caller needs no
 * separate check.
 */
#include "tests/system/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <set>

namespace sonivo::test
{
juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    if (display == nullptr || area.isEmpty ())
        return {};
    const auto screen = DefaultScreen (display.get ());
    const auto onScreen = area.getIntersection (
        {0, 0, DisplayWidth (display.get (), screen), DisplayHeight (display.get (), screen)});
    // XGetImage on a rectangle that leaves the root window is an X error, which by default ends
    // the process. A partly visible area is therefore refused, not cropped.
    if (onScreen != area)
        return {};
    // XDestroyImage is a macro, not a function to point at.
    const auto destroy = [] (XImage* image) { XDestroyImage (image); };
    std::unique_ptr<XImage, decltype (destroy)> grabbed (
        XGetImage (display.get (), RootWindow (display.get (), screen), area.getX (), area.getY (),
                   (unsigned)area.getWidth (), (unsigned)area.getHeight (), AllPlanes, ZPixmap),
        destroy);
    if (grabbed == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth (), area.getHeight (), false);
    // The number of zero bits below the mask: 0xff0000 gives 16, 0xff00 gives 8. The test for 0
    // ends the loop for an empty mask.
    const auto shift = [] (unsigned long mask)
    {
        int bits = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++bits;
        }
        return bits;
    };
    const int red = shift (grabbed->red_mask), green = shift (grabbed->green_mask),
              blue = shift (grabbed->blue_mask);
    for (int y = 0; y < area.getHeight (); ++y)
        for (int x = 0; x < area.getWidth (); ++x)
        {
            // Channel values are shifted down but not scaled, so an 8-bit mask yields the full 0
            // to 255.
            const auto pixel = XGetPixel (grabbed.get (), x, y);
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8)((pixel & grabbed->red_mask) >> red),
                                            (juce::uint8)((pixel & grabbed->green_mask) >> green),
                                            (juce::uint8)((pixel & grabbed->blue_mask) >> blue)));
        }
    return image;
}

int countColours (const juce::Image& image)
{
    if (!image.isValid ())
        return 0;
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight (); ++y)
        for (int x = 0; x < image.getWidth (); ++x)
        {
            colours.insert (image.getPixelAt (x, y).getARGB ());
            // Stopping here bounds the set and the time on a large image; a result of 4096 means
            // that many or more.
            if (colours.size () >= 4096)
                return 4096;
        }
    return (int)colours.size ();
}
} // namespace sonivo::test
