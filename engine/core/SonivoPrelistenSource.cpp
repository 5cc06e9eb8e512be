/*
 * Registers the basic audio formats for decoding, passes looping on to a parameter, and lets go of
 * buffer and formats at destruction.
 */
#include "engine/core/SonivoPrelistenSource.h"

SonivoPrelistenSource::SonivoPrelistenSource (SonivoSampleLibrary* sampleLibrary)
    : library (sampleLibrary)
{
    formats.registerBasicFormats ();
}

SonivoPrelistenSource::~SonivoPrelistenSource ()
{
    setBuffer (nullptr, true);
    formats.clearFormats ();
}

void SonivoPrelistenSource::setLooping (bool shouldLoop)
{
    sourceLooping.value.set (shouldLoop);
}
