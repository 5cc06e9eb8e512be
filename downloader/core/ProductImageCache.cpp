#include "downloader/core/ProductImageCache.h"

#include "downloader/webclient/Api.h"
#include "downloader/webclient/ApiConfiguration.h"

#include <cpprest/http_client.h>
#include <juce_graphics/juce_graphics.h>

struct ProductImageCache::Impl
{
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

    for (size_t index = 0; index < products.size (); ++index)
    {
        if (shouldExit ())
            return;

        auto& product = products[index];
        const auto cacheFile = getCacheFile (product.productId);
        if (!cacheFile.existsAsFile ())
        {
            if (product.imageUrl.isEmpty ())
            {
                juce::Logger::writeToLog ("[ProductImageCache] Missing product image for product " +
                                          product.productName);
                continue;
            }
            if (!fetch (product, cacheFile) || !cacheFile.existsAsFile ())
            {
                juce::Logger::writeToLog (
                    "[ProductImageCache] Won't downloading images for other products.");
                return;
            }
        }

        product.image = juce::ImageFileFormat::loadFrom (cacheFile);
        if (progress)
            progress ((float)index / (float)products.size ());
    }
}

bool ProductImageCache::fetch (const UserProduct& product, const juce::File& cacheFile)
{
    const auto address = product.imageUrl.toString (true);
    juce::Logger::writeToLog ("[ProductImageCache] Downloading product image: " + address);

    const auto scheme = address.upToFirstOccurrenceOf (":", false, false).toLowerCase ();
    if (scheme != "http" && scheme != "https")
    {
        juce::Logger::writeToLog ("[ProductImageCache] Not an http(s) address: " + address);
        return false;
    }

    web::http::client::http_client client (web::uri (address.replace (" ", "%20").toStdString ()),
                                           impl->httpConfig);
    auto response = client.request (web::http::methods::GET).get ();
    if (response.status_code () != web::http::status_codes::OK)
    {
        juce::Logger::writeToLog (
            "[ProductImageCache] Could not download product image (status code: " +
            juce::String ((int)response.status_code ()) + ").");
        return false;
    }

    juce::FileOutputStream out (cacheFile);
    if (!out.openedOk () || !out.setPosition (0) || !out.truncate ().wasOk ())
    {
        juce::Logger::writeToLog ("[ProductImageCache] Error caching product image");
        return false;
    }

    // From here on a failure leaves no file behind, so the next load fetches again.
    bool complete = false;
    try
    {
        auto body = response.body ().streambuf ();
        std::vector<uint8_t> buffer (64 * 1024);
        size_t total = 0;
        for (;;)
        {
            const auto n = body.getn (buffer.data (), buffer.size ()).get ();
            if (n == 0)
                break;
            total += n;
            if (total > maxImageBytes || !out.write (buffer.data (), n))
                break;
        }
        complete = total <= maxImageBytes && out.getStatus ().wasOk ();
        out.flush ();
        complete = complete && out.getStatus ().wasOk ();
    }
    catch (...)
    {
        out.flush ();
        cacheFile.deleteFile ();
        throw;
    }

    if (!complete)
    {
        cacheFile.deleteFile ();
        juce::Logger::writeToLog ("[ProductImageCache] Error caching product image");
    }
    return complete;
}
