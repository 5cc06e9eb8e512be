/*
 * Paints a two-colour bar from a progress parameter: a change only requests a repaint, and paint
 * reads value and maximum afresh. The fraction shown last and the time it was set are kept between
 * paints, so that a falling fraction can be held back.
 */
#include "ui/player/JobQueueProgressBar.h"

#include "controllable/api/ParameterValue.h"

JobQueueProgressBar::JobQueueProgressBar (Clock clockToUse)
    : clock (clockToUse ? std::move (clockToUse) : Clock (&juce::Time::getMillisecondCounter))
{
    lastUpdateTime = clock ();
    setOpaque (false);
}

JobQueueProgressBar::~JobQueueProgressBar () = default;

void JobQueueProgressBar::connect (
    tvnControllableToolbox::ControllableComponentConnector& connector,
    tvnControllableAPI::Parameter* progressParameter)
{
    progress = progressParameter;
    // A null parameter leaves the bar unconnected, and paint then draws nothing.
    if (progressParameter == nullptr)
        return;
    progressParameter->addListener (this, false);
    connector.addBinding (this, nullptr, progressParameter, this, false, nullptr);
    progressParameter->notifyListeners (false);
}

void JobQueueProgressBar::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    repaint ();
}

void JobQueueProgressBar::paint (juce::Graphics& g)
{
    if (progress == nullptr)
        return;

    const int value = progress->getValue ()->getAsInt ();
    const int maximum = progress->getMaximum ()->getAsInt ();
    if (value == maximum)
        return;

    const juce::uint32 now = clock ();
    // A maximum of 0 or a value above the maximum shows a full bar, never more.
    const float fraction = maximum > 0 ? juce::jlimit (0.0f, 1.0f, (float)value / (float)maximum)
                                       : (value > 0 ? 1.0f : 0.0f);
    // A rise shows at once, a fall only in a paint more than 1000 ms after the last update: 6 of
    // 10 followed by 6 of 20 stays at 0.6 until then. The unsigned subtraction stays right when
    // the millisecond counter wraps.
    if (fraction > shownFraction || now - lastUpdateTime > 1000u)
    {
        shownFraction = fraction;
        lastUpdateTime = now;
    }
    else if (value == 0)
        shownFraction = 0.0f;

    const int width = getWidth ();
    const int height = getHeight ();
    const int split = (int)((float)width * shownFraction);
    g.setColour (juce::Colour (doneColour));
    g.fillRect (0, 0, split, height);
    g.setColour (juce::Colour (remainingColour));
    g.fillRect (split, 0, width - split, height);
}
