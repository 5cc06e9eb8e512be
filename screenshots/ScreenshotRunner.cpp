/*
 * Creates each chosen view, draws it off screen and writes it as a PNG, going on after a failed
 * write. The exit code is 0 on success, 1 if a file could not be written and 2 for missing
 * arguments.
 */
#include "screenshots/ScreenshotRunner.h"

#include <iostream>

namespace sonivo::screenshots
{
int runScreenshots (int argc, char** argv, const std::vector<ScreenshotView>& views)
{
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder> [part of the view names]\n";
        return 2;
    }

    // Must exist before a component is created and outlive them all; each view is destroyed at the
    // end of its pass.
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder (juce::File::getCurrentWorkingDirectory ().getChildFile (argv[1]));
    folder.createDirectory ();

    const juce::String only = argc > 2 ? juce::String (argv[2]) : juce::String ();
    int failures = 0;
    for (const auto& view : views)
    {
        // Without a second argument the filter is empty, and every name contains an empty string.
        if (!view.name.contains (only))
            continue;
        auto component = view.create ();
        component->setSize (view.width, view.height);
        const auto image =
            component->createComponentSnapshot (component->getLocalBounds (), true, 1.0f);

        const auto file = folder.getChildFile (view.name + ".png");
        // FileOutputStream appends to an existing file, so an old picture has to go first.
        file.deleteFile ();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        if (!out.openedOk () || !png.writeImageToStream (image, out))
        {
            std::cerr << "could not write " << file.getFullPathName () << "\n";
            ++failures;
            continue;
        }
        std::cout << file.getFullPathName () << " (" << view.width << " x " << view.height << ")\n";
    }
    return failures == 0 ? 0 : 1;
}
} // namespace sonivo::screenshots
