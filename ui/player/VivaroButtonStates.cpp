/*
 * Draws the Vivaro button's still and animated looks through one shared routine, drawImage.
 * OnState also advances its frame inside paint, so the pace of the animation depends on how often
 * the button repaints.
 */
#include "ui/player/VivaroButtonStates.h"

VivaroImageState::VivaroImageState (const juce::Array<juce::Image>& images, int imageIndex)
    : image (images[imageIndex])
{
}

void VivaroImageState::drawImage (juce::Graphics& g, const juce::Image& image,
                                  juce::Rectangle<float> imageArea, juce::Rectangle<float> bounds)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Returning here leaves the plain background and avoids a division by an image size of 0.
    if (image.isNull ())
        return;
    // Turns the fractions into pixels: 0.68 of a button 100 wide gives an area 68 wide.
    const juce::Rectangle<float> area (bounds.getX () + imageArea.getX () * bounds.getWidth (),
                                       bounds.getY () + imageArea.getY () * bounds.getHeight (),
                                       imageArea.getWidth () * bounds.getWidth (),
                                       imageArea.getHeight () * bounds.getHeight ());
    const float w = (float)image.getWidth ();
    const float h = (float)image.getHeight ();
    const float s = juce::jmin (area.getWidth () / w, area.getHeight () / h);
    g.drawImageTransformed (image, juce::AffineTransform::scale (s).translated (
                                       area.getX () + (area.getWidth () - s * w) / 2.0f,
                                       area.getY () + (area.getHeight () - s * h) / 2.0f));
}

void VivaroImageState::paint (juce::Graphics& g, bool, bool, juce::Rectangle<float> bounds)
{
    drawImage (g, image, imageArea, bounds);
}

//==============================================================================
OnState::OnState (const juce::Array<juce::Image>& images)
{
    for (int i = 2; i < images.size (); ++i)
        frames.add (images[i]);
}

void OnState::paint (juce::Graphics& g, bool, bool, juce::Rectangle<float> bounds)
{
    const int previous = frameIndex;
    const int count = frames.size ();
    // With 44 frames the loop ends at 44 - 20 = 24 and a requested finish at 43. After 24 comes
    // 15; a new entry that finds the frame at 43 goes to 0, because firstPass is set again.
    const int end = finishRequested ? count - 1 : count - loopEndOffset;
    const int wrap = firstPass ? 0 : loopStartFrame;
    frameIndex = previous < end ? previous + 1 : wrap;
    VivaroImageState::drawImage (
        g, juce::isPositiveAndBelow (frameIndex, count) ? frames[frameIndex] : juce::Image (),
        imageArea, bounds);
    // Uses the frame before this step, so the opening run counts as over once frame 16 has been
    // left.
    firstPass = previous <= loopStartFrame;
}

float OnState::getAnimationProgress ()
{
    if (frames.size () < 2)
        return 1.0f;
    return (float)frameIndex / (float)(frames.size () - 1);
}

void OnState::stateLeft ()
{
    // A finishRequested left set would make the next entry run straight to the last frame without
    // looping.
    firstPass = true;
    finishRequested = false;
}
