/*
 * Scans the product list from the front and returns a copy of the first match, so a result stays
 * usable after the caller has released the lock on the list. A miss costs a full scan and a log
 * line.
 */
#include "downloader/core/ProductLookups.h"

std::optional<UserProduct> findProductById (const std::vector<UserProduct>& products, long long productId)
{
    for (const auto& product : products)
        if (product.productId == productId)
            return product;

    juce::Logger::writeToLog ("WARNING: No product with ID " + juce::String (productId));
    return std::nullopt;
}

// Gives the product that contains the package, where findSoundBankPackage gives the package
// itself. Should two products list the same package ID, the earlier product is returned.
std::optional<UserProduct> findProductForSoundBankPackage (const std::vector<UserProduct>& products,
                                                           long long packageId)
{
    for (const auto& product : products)
        for (const auto& package : product.soundBankPackages)
            if (package.id == packageId)
                return product;

    juce::Logger::writeToLog ("WARNING: No product for soundbank package with ID " + juce::String (packageId));
    return std::nullopt;
}

std::optional<UserProduct::SoundBankPackage> findSoundBankPackage (const std::vector<UserProduct>& products,
                                                                   long long packageId)
{
    for (const auto& product : products)
        for (const auto& package : product.soundBankPackages)
            if (package.id == packageId)
                return package;

    juce::Logger::writeToLog ("WARNING: No soundbank package with ID " + juce::String (packageId));
    return std::nullopt;
}
