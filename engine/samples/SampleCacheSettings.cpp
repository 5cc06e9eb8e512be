/*
 * Picks the disk-cache parameters from the settings, by position: folder, size limit, then free
 * space.
 */
#include "engine/samples/SampleCacheSettings.h"

#include "engine/settings/SonivoSettings.h"

SampleCacheSettings SampleCacheSettings::from (SonivoSettings& settings)
{
    return { settings.renderCacheDirectoryName.def, settings.renderCacheMaxSizeGb.def, settings.renderCacheMinAvailableGb.def };
}
