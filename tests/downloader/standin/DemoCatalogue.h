#pragma once

#include "tests/downloader/standin/StandInService.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace kestrova::standin
{
/** A generated shop for trying the downloader by hand and for its end-to-end test: a demo
    account and three products with product images (PNG, drawn here) and soundbank packages
    (tar.gz files holding one generated soundbank archive each, with sine-wave loops).

    Everything is made in code; nothing is read from outside. Not thread-safe: build it, then
    install it on a running stand-in. */
struct DemoCatalogue
{
    struct Product
    {
        long long productId = 0;
        std::string name;
        long long serialRegistrationId = 0;
        long long dateAdded = 0;
        std::vector<StandInService::Package> packages;
        std::vector<std::string> titles; // the soundbank titles, one per package
        /** Per title, the audio members of its soundbank archive: path and bytes. */
        std::vector<std::vector<std::pair<std::string, std::string>>> members;
        std::string imagePath;           // served at this path; empty: the product has none
        std::string imagePng;
    };

    static StandInService::Account demoAccount();

    /** The products with their packages; `seconds` of audio per loop sets their size. */
    static DemoCatalogue make (double seconds = 1.0);

    /** The product list reply, with image addresses under the base URL (without "/rest"). */
    std::string productsJson (const std::string& serverBaseUrl) const;

    /** Sets the account, the product list and the packages, and serves the images. */
    void install (StandInServer& server, StandInService& service) const;

    std::vector<Product> products;
};
} // namespace kestrova::standin
