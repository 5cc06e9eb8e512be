#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The downloader's record of one product that the user owns, with its soundbank packages,
    as Api::listProducts delivers it. A plain value: copied freely, used on the message thread.
    The image is left empty by the product list and filled later by the image cache. */
struct UserProduct
{
    /** One downloadable soundbank package of the product. */
    struct SoundBankPackage
    {
        long long id = 0;
        juce::String name;
        int sizeMb = 0; // the package size in megabytes
    };

    long long productId = 0;
    juce::String productName;
    long long serialRegistrationId = 0;
    /** When the product entered the user's account ("registration_date"), larger meaning
        later; 0 when the list leaves it out. */
    juce::int64 dateAdded = 0;
    std::vector<SoundBankPackage> soundBankPackages;
    std::vector<juce::String> soundBankTitles;
    juce::URL shopLink;
    juce::URL imageUrl;
    juce::Image image;
};
