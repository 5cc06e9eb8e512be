/*
 * Converts between output frames and positions on the sample by means of the attached length and
 * ratio, which each query reads afresh, so a new value counts from the next call. Advancing
 * multiplies frames by ratio over length, and samplesUntil divides by the same factor. A length
 * below 1 is caught before every division by it.
 */
#include "engine/looptime/SonivoLoopTimeline.h"

SonivoLoopTimeline::SonivoLoopTimeline (tvnControllableAPI::Parameter* lengthParameter,
                                        tvnControllableAPI::Parameter* ratioParameter)
{
    position.minimum.set (0.0);
    position.maximum.set (1.0);
    lengthValue.attach (lengthParameter->getValue ());
    ratioValue.attach (ratioParameter->getValue ());
}

double SonivoLoopTimeline::getTimeScale () const
{
    const int length = lengthValue.get ();
    if (length < 1)
        return -1.0;
    return ratioValue.get () / (double)length;
}

int SonivoLoopTimeline::samplesUntil (const double& time) const
{
    const int length = lengthValue.get ();
    // With length 1000, ratio 2, position 0.5 and time 0.6 the distance is 1000 * 0.1 / 2 = 50
    // frames.
    if (length < 1)
        return -1;
    // Rounded to the nearest frame; the tiny excess keeps an exact half from flipping down.
    return (int)((double)length * (time - getPosition ()) / ratioValue.get () + 0.500000001);
}

void SonivoLoopTimeline::advanceBy (const int& numSamples)
{
    const int length = lengthValue.get ();
    if (length > 0)
        setPosition (getPosition () + (double)numSamples * ratioValue.get () / (double)length);
}

bool SonivoLoopTimeline::isAhead (const double& time) const
{
    // Without a sample the position never moves, so no event is ever reached.
    const double scale = getTimeScale ();
    // An event passed by less than one frame still counts as ahead: with scale 0.002 and position
    // 0.5, time 0.499 is ahead and 0.497 is not.
    return scale > 0.0 && scale > getPosition () - time;
}

bool SonivoLoopTimeline::getScaledMeasure (ScaledMeasure& measure) const noexcept
{
    const int length = lengthValue.get ();
    measure.position = getPosition ();
    measure.length = (double)length;
    measure.ratio = ratioValue.get ();
    measure.scale = length < 1 ? -1.0 : measure.ratio / measure.length;
    return true;
}
