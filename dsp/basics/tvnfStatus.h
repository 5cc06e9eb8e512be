#pragma once

/** Status codes returned by the DSP library's factories and validating operations.
    Zero is success. The equaliser returns 0 and 2 instead (see CParametricEqIf).
*/
enum tvnfStatus : int
{
    tvnfOk = 0,
    tvnfErrMemory = 1000001,     // memory or a sub-object could not be obtained, or init failed
    tvnfErrState = 5000001,      // refused in the object's current processing state
    tvnfErrConfig = 5000002,     // the call does not fit the object's configuration or state
    tvnfErrArgument = 5000003,   // invalid argument, size, type, or a null/foreign object
    tvnfErrSampleRate = 5000004, // sample rate out of range
    tvnfErrChannels = 5000005    // channel count out of range
};
