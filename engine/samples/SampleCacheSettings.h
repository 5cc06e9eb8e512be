#pragma once

#include "controllable/api/Parameter.h"

#include <cstdint>
#include <functional>
#include <optional>

class SonivoSettings;

/** The three settings that rule the disk cache: its folder (text, a full path),
    its size limit and the free space to keep on its disk (both gigabytes). */
struct SampleCacheSettings
{
    tvnControllableAPI::Parameter::Ptr directory;
    tvnControllableAPI::Parameter::Ptr maxSizeGb;
    tvnControllableAPI::Parameter::Ptr minAvailableGb;

    /** The player's settings "renderCacheDirectoryName", "renderCacheMaxSizeGb" and
        "renderCacheMinAvailableGb". */
    static SampleCacheSettings from (SonivoSettings& settings);
};

/** Bytes available to the user on the volume that holds a folder; nothing when that cannot
    be read. */
using FreeSpaceFunction = std::function<std::optional<std::uint64_t> (const juce::File&)>;
