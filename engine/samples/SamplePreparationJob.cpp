#include "engine/samples/SamplePreparationJob.h"

#include <chrono>

SamplePreparationJob::SamplePreparationJob() : notBeforeMs (currentTimeMs())
{
}

SamplePreparationJob::~SamplePreparationJob()
{
    // A callback that is itself reference counted belongs to its own owners.
    if (callback != nullptr && dynamic_cast<juce::ReferenceCountedObject*> (callback) == nullptr)
        delete callback;
    result = nullptr;
}

void SamplePreparationJob::perform (SamplePoolManager* pool)
{
    try
    {
        resultCode = run (pool);
    }
    catch (...)
    {
        resultCode = threwException;
    }
}

juce::int64 SamplePreparationJob::currentTimeMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}
