/*
 * Gives each product in a list its picture, from a file in the cache folder when that can be read,
 * else over HTTP. The walk blocks on every request, so it belongs on a worker thread. Bytes from
 * disk and from the network pass the same size limit and the same decoder. An unreadable download
 * skips one product, while a failed one ends the walk. Exceptions from the HTTP client reach the
 * caller, and products handled before keep their pictures.
 */
#include "downloader/core/ProductImageCache.h"

#include "controllable/toolbox/SaveLeftovers.h"
#include "downloader/core/ProductImageDecoder.h"
#include "downloader/webclient/Api.h"
#include "downloader/webclient/ApiConfiguration.h"

#include <cpprest/http_client.h>
#include <juce_graphics/juce_graphics.h>

struct ProductImageCache::Impl
{
    // Held behind a pointer, so the HTTP library's types stay in this source file.
    web::http::client::http_client_config httpConfig;
};

ProductImageCache::ProductImageCache (juce::File folder, const Api& api)
    : cacheFolder (std::move (folder)), impl (std::make_unique<Impl> ())
{
    // The facade's TLS settings (what it trusts), but the client's default time-out; the key
    // headers are added per request by the web service's own client, never here.
    impl->httpConfig = api.getConfiguration ()->getHttpConfig ();
    impl->httpConfig.set_timeout (std::chrono::seconds (30));
}

ProductImageCache::~ProductImageCache () = default;

juce::File ProductImageCache::getCacheFile (long long productId) const
{
    // The id alone names the file, so a readable cached picture is used whatever imageUrl says.
    return cacheFolder.getChildFile ("product" + juce::String (productId));
}

void ProductImageCache::updateProductImages (std::vector<UserProduct>& products,
                                             std::function<bool ()> shouldExit,
                                             std::function<void (float)> progress)
{
    const auto created = cacheFolder.createDirectory ();
    if (created.failed ())
        juce::Logger::writeToLog ("[ProductImageCache] Error creating image cache directory: " +
                                  created.getErrorMessage ());
    // Pictures whose writing was killed before its end left their work files for good.
    SaveLeftovers::removeWorkFilesIn (cacheFolder, {});

    for (size_t index = 0; index < products.size (); ++index)
    {
        // Asked once per product; a request that is already running is not cut short by it.
        if (shouldExit ())
            return;

        auto& product = products[index];
        const auto cacheFile = getCacheFile (product.productId);
        // An unreadable file leaves the image invalid, so the same pass goes on to download it
        // again.
        if (cacheFile.existsAsFile ())
            product.image = readCachedImage (cacheFile);

        if (!product.image.isValid ())
        {
            if (product.imageUrl.isEmpty ())
            {
                juce::Logger::writeToLog ("[ProductImageCache] Missing product image for product " +
                                          product.productName);
                continue;
            }
            const auto fetched = fetch (product, cacheFile);
            // If the third of ten products fails, the fourth to tenth are not visited, which
            // spares a dead connection one time-out per product.
            if (fetched == Fetch::failed)
            {
                juce::Logger::writeToLog (
                    "[ProductImageCache] Won't downloading images for other products.");
                return;
            }
            // A picture that cannot be read is not cached: the row shows the placeholder and
            // the next load asks for it again.
            if (fetched == Fetch::unreadable)
                continue;
        }

        // Counts from zero, so the last of four reports 0.75 and the caller has to supply the
        // final 1. Products skipped above report nothing.
        if (progress)
            progress ((float)index / (float)products.size ());
    }
}

juce::Image ProductImageCache::readCachedImage (const juce::File& cacheFile) const
{
    juce::MemoryBlock bytes;
    // The size is tested before loading, so an oversized file is not read into memory; it counts
    // as unreadable and is deleted below.
    const bool read = cacheFile.getSize () <= (juce::int64)maxImageBytes &&
                      cacheFile.loadFileAsData (bytes);
    auto image = read ? ProductImageDecoder::decode (bytes.getData (), bytes.getSize ())
                      : juce::Image ();
    if (!image.isValid ())
    {
        // Dropped, so that no later start reads it again.
        juce::Logger::writeToLog ("[ProductImageCache] Dropping unreadable cached image: " +
                                  cacheFile.getFullPathName ());
        cacheFile.deleteFile ();
    }
    return image;
}

ProductImageCache::Fetch ProductImageCache::fetch (UserProduct& product,
                                                   const juce::File& cacheFile)
{
    const auto address = product.imageUrl.toString (true);
    juce::Logger::writeToLog ("[ProductImageCache] Downloading product image: " + address);

    // Tested before the client is built, since its constructor throws for other schemes. An
    // address without a colon is compared whole and fails too.
    const auto scheme = address.upToFirstOccurrenceOf (":", false, false).toLowerCase ();
    if (scheme != "http" && scheme != "https")
    {
        juce::Logger::writeToLog ("[ProductImageCache] Not an http(s) address: " + address);
        return Fetch::failed;
    }

    // A raw space would make web::uri throw, so spaces are escaped first.
    web::http::client::http_client client (web::uri (address.replace (" ", "%20").toStdString ()),
                                           impl->httpConfig);
    // The response is ready once the headers are in; the body is still arriving and is read in
    // pieces below.
    auto response = client.request (web::http::methods::GET).get ();
    if (response.status_code () != web::http::status_codes::OK)
    {
        juce::Logger::writeToLog (
            "[ProductImageCache] Could not download product image (status code: " +
            juce::String ((int)response.status_code ()) + ").");
        return Fetch::failed;
    }

    juce::MemoryBlock bytes;
    auto body = response.body ().streambuf ();
    std::vector<uint8_t> buffer (64 * 1024);
    for (;;)
    {
        const auto n = body.getn (buffer.data (), buffer.size ()).get ();
        if (n == 0)
            break;
        // Checked before appending, so memory stays bounded whatever length the server announces.
        if (bytes.getSize () + n > maxImageBytes)
        {
            juce::Logger::writeToLog ("[ProductImageCache] Error caching product image");
            return Fetch::failed;
        }
        bytes.append (buffer.data (), n);
    }
    response.content_ready ().get (); // raises when the body did not arrive whole

    // Decoded before anything is cached: only a readable picture reaches the cache.
    auto image = ProductImageDecoder::decode (bytes.getData (), bytes.getSize ());
    if (!image.isValid ())
    {
        juce::Logger::writeToLog ("[ProductImageCache] Unreadable product image: " + address);
        return Fetch::unreadable;
    }

    // Written whole through a file beside it, so no start ever finds half a picture.
    juce::TemporaryFile temporary (cacheFile, juce::TemporaryFile::useHiddenFile);
    const bool written = temporary.getFile ().replaceWithData (bytes.getData (), bytes.getSize ()) &&
                         temporary.overwriteTargetFileWithTemporary ();
    // On this return the temporary object removes its work file, and the product stays without a
    // picture although one was decoded.
    if (!written)
    {
        juce::Logger::writeToLog ("[ProductImageCache] Error caching product image");
        return Fetch::failed;
    }
    product.image = std::move (image);
    return Fetch::cached;
}
