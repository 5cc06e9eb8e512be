/*
 * Reads two command-line options into the setup before the application is built. The address is
 * stored directly, while the certificate becomes a callback that changes an Api object's HTTP
 * configuration when it is run.
 */
#include "downloader/views/DevelopmentOptions.h"

#include "downloader/webclient/ApiConfiguration.h"

#include <boost/asio/ssl.hpp>

#include <iostream>

void applyDevelopmentOptions (App::Setup& setup, const juce::StringArray& arguments)
{
    const auto valueOf = [&arguments] (const char* option) -> juce::String
    {
        // The value is the argument after the option's first occurrence; an option standing last
        // counts as absent.
        const int index = arguments.indexOf (option);
        return index >= 0 && index + 1 < arguments.size () ? arguments[index + 1] : juce::String ();
    };

    const auto url = valueOf ("--service-url");
    if (url.isNotEmpty ())
    {
        // The login sends the password: never to anything but https.
        if (!url.startsWithIgnoreCase ("https://"))
        {
            std::cerr << "--service-url must be an https address; ignored\n";
            // Also skips --service-ca, so a refused address leaves the setup untouched.
            return;
        }
        setup.api.baseUrl = url.toStdString ();
    }

    const auto caFile = valueOf ("--service-ca");
    if (caFile.isNotEmpty ())
    {
        // A relative path is resolved against the working directory; an absolute one is kept.
        const auto ca = juce::File::getCurrentWorkingDirectory ().getChildFile (caFile);
        if (!ca.existsAsFile ())
        {
            std::cerr << "--service-ca: no such file " << ca.getFullPathName () << "\n";
            return;
        }
        setup.configureApi = [path = ca.getFullPathName ().toStdString ()] (Api& api)
        {
            // This is a copy, so the change takes effect only through setHttpConfig below.
            auto httpConfig = api.getConfiguration ()->getHttpConfig ();
            httpConfig.set_ssl_context_callback ([path] (boost::asio::ssl::context& context)
                                                 { context.load_verify_file (path); });
            api.getConfiguration ()->setHttpConfig (httpConfig);
        };
    }
}
