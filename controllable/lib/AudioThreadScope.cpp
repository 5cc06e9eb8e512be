/*
 * Counts the scopes open on each thread, so a nested scope's end leaves the outer mark in place.
 */
#include "controllable/lib/AudioThreadScope.h"

namespace tvnControllableLib
{
namespace
{
thread_local int audioScopeDepth = 0;
} // namespace

AudioThreadScope::AudioThreadScope() noexcept
{
    ++audioScopeDepth;
}

AudioThreadScope::~AudioThreadScope()
{
    --audioScopeDepth;
}

bool AudioThreadScope::isRenderingAudio() noexcept
{
    return audioScopeDepth > 0;
}
} // namespace tvnControllableLib
