#pragma once

#include "downloader/webclient/UserProduct.h"

#include <functional>
#include <memory>
#include <vector>

class Api;

/** Gives each product of a freshly loaded list its picture: one file per product
    ("product<id>") in the cache folder, fetched once from the product's image address and read
    from disk ever after. A failed fetch ends the step for the remaining products, so a missing
    network costs at most one request per load.

    It fetches only http and https addresses, without the web service's key headers, trusting
    what the web client facade trusts (its TLS settings are copied at construction), with a
    time-out of 30 s and a body of at most maxImageBytes.

    Pictures are decoded (ProductImageDecoder, which survives any damaged file) before they are
    cached, and the cache file is written whole or not at all: a picture that cannot be read
    leaves the product without image (the rows show their placeholder) and is not cached, and
    a cached file that cannot be read is deleted and fetched again, so no start reads it
    twice.

    Lifecycle: built on the message thread for one load (it copies the facade's settings
    there), then used on one worker thread. An exception of the HTTP layer or the file streams
    passes to the caller. */
class ProductImageCache
{
public:
    static constexpr size_t maxImageBytes = 16 * 1024 * 1024;

    ProductImageCache (juce::File cacheFolder, const Api& api);
    ~ProductImageCache ();

    /** Fills the products' images in place, in list order. shouldExit is asked before each
        product; progress is told the product's position over the list length after each product
        that got its image from a cache file. */
    void updateProductImages (std::vector<UserProduct>& products, std::function<bool ()> shouldExit,
                              std::function<void (float)> progress);

    /** The cache file of a product: "product<id>" in the cache folder. */
    juce::File getCacheFile (long long productId) const;

private:
    enum class Fetch
    {
        cached,     ///< the picture was read and written to the cache file
        unreadable, ///< the answer is no picture that ProductImageDecoder reads; nothing cached
        failed      ///< no answer, another status than 200, too large, or not cacheable
    };

    /** Fetches the picture, decodes it and only then caches it, setting the product's image. */
    Fetch fetch (UserProduct& product, const juce::File& cacheFile);

    /** The cached picture; a file that does not decode is deleted and gives a null image. */
    juce::Image readCachedImage (const juce::File& cacheFile) const;

    juce::File cacheFolder;
    struct Impl;
    std::unique_ptr<Impl> impl;
};
