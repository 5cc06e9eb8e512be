#include "tests/downloader/standin/DemoCatalogue.h"

#include "tests/downloader/core/PackageWriter.h"
#include "tests/library/TestSoundbanks.h"

#include <juce_graphics/juce_graphics.h>

namespace kestrova::standin
{
namespace
{
std::string toStdString (const juce::MemoryBlock& bytes)
{
    // The explicit length keeps zero bytes inside the data, which archives and images contain.
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

/** A soundbank archive with the title and a few sine loops, packed as the shop packs it;
    the audio members go to `members`. */
std::string makePackageBytes (const juce::String& title, double frequency, double seconds,
                              std::vector<std::pair<std::string, std::string>>& members)
{
    juce::StringPairArray info;
    info.set ("title", title);
    info.set ("serial", "90010042");
    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    tree.add ("Loops/Bass/01bse120_C_1.wav", sonivo::test::makeSineWav (frequency, seconds));
    tree.add ("Loops/Keys/04pno090Dm.wav", sonivo::test::makeSineWav (frequency * 3.0, seconds));
    // The loop skips Info.plist, so `members` gets the two WAV entries in archive order, with the
    // same bytes that go into the soundbank.
    for (int i = 0; i < tree.getPaths().size(); ++i)
        if (tree.getPaths()[i].endsWith (".wav"))
            members.emplace_back (tree.getPaths()[i].toStdString(), toStdString (tree.getData (i)));

    // Both writers need a real file, so the soundbank and the package pass through temporary
    // files. juce::TemporaryFile deletes them when the function ends, also when it throws.
    juce::TemporaryFile bank (".sonivo"), package (".tar.gz");
    if (! tree.writeTo (bank.getFile()))
        throw std::runtime_error ("could not write the demo soundbank");
    juce::MemoryBlock bankBytes;
    bank.getFile().loadFileAsData (bankBytes);
    // A preview of noise, which does not compress, gives the package a size that takes a
    // moment to download (the loops are pure tones and pack to almost nothing).
    juce::MemoryBlock preview ((size_t) (seconds * 180000.0));
    // Seeding with the title's hash makes the noise the same on every run for one title and
    // different between titles. With seconds = 1.0 it is 180000 bytes.
    juce::Random (title.hashCode64()).fillBitsRandomly (preview.getData(), preview.getSize());
    // The soundbank lies beside two other files, so a client has to pick it out of the package.
    // The length 15 counts the readme's text and newline without the terminating zero.
    if (! kestrova::test::writePackage (package.getFile(), kestrova::test::PackageFormat::tarGz,
                                        { { "Readme.txt", juce::MemoryBlock ("Demo soundbank\n", 15) },
                                          { "Extras/Preview.bin", preview },
                                          { title + ".sonivo", bankBytes } }))
        throw std::runtime_error ("could not write the demo package");
    juce::MemoryBlock packageBytes;
    package.getFile().loadFileAsData (packageBytes);
    return toStdString (packageBytes);
}

/** A 200 × 200 cover: a two-colour gradient with a ring. */
std::string makeCover (juce::Colour from, juce::Colour to)
{
    juce::Image image (juce::Image::RGB, 200, 200, true);
    {
        // The inner scope destroys the Graphics before the image is encoded, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (from, 0.0f, 0.0f, to, 200.0f, 200.0f, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.drawEllipse (50.0f, 50.0f, 100.0f, 100.0f, 8.0f);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return toStdString (out.getMemoryBlock());
}

// Returns the text as a JSON string literal, escaped and with its quotation marks, so callers must
// not add their own.
juce::String jsonText (const std::string& text)
{
    return juce::JSON::toString (juce::var (juce::String (text)));
}
} // namespace

StandInService::Account DemoCatalogue::demoAccount()
{
    StandInService::Account account;
    account.email = "demo@kestrova.test";
    account.password = "demo-password";
    account.apiKey = "demo-api-key";
    account.apiToken = "demo-api-token";
    return account;
}

// Walks the table once. The packages, titles and members of a product grow together, so one index
// addresses the same soundbank in each of the three. `seconds` reaches the loops and the preview
// noise alike. Throws std::runtime_error if a soundbank or package cannot be written.
DemoCatalogue DemoCatalogue::make (double seconds)
{
    const struct
    {
        long long id;
        const char* name;
        long long date;
        std::vector<const char*> titles;
        // Colours are ARGB with a leading ff, hence opaque.
        juce::uint32 from, to;
    } specs[] = {
        { 101, "Deep House Loops", 300, { "Deep House Loops", "Deep House Loops Vol 2" }, 0xff1f4e79, 0xffff5c00 },
        { 102, "Lo-Fi Keys", 200, { "Lo-Fi Keys" }, 0xff3a1c71, 0xffd76d77 },
        { 103, "Modular Drums", 100, { "Modular Drums" }, 0xff134e5e, 0xff71b280 },
    };

    DemoCatalogue catalogue;
    // Runs on across products, so each soundbank sounds different: 110, 137.5, 171.875 and about
    // 214.8 Hz for the four titles.
    double frequency = 110.0;
    for (const auto& spec : specs)
    {
        Product product;
        product.productId = spec.id;
        product.name = spec.name;
        product.serialRegistrationId = 9000 + spec.id;
        product.dateAdded = spec.date;
        // Soundbank ids are derived from the product id and raised before use: product 101 gets
        // 1011 and 1012, product 102 gets 1021. Ten or more titles in one product would run into
        // the next product's range.
        long long soundbankId = spec.id * 10;
        for (const char* title : spec.titles)
        {
            StandInService::Package package;
            package.serialRegistrationId = product.serialRegistrationId;
            package.soundbankId = ++soundbankId;
            // The empty list is added first because makePackageBytes() fills it through the
            // reference from back().
            product.members.emplace_back();
            package.content = makePackageBytes (title, frequency, seconds, product.members.back());
            package.fileName = std::string (title) + ".tar.gz";
            product.packages.push_back (package);
            product.titles.push_back (title);
            frequency *= 1.25;
        }
        product.imagePath = "/images/product" + std::to_string (spec.id) + ".png";
        product.imagePng = makeCover (juce::Colour (spec.from), juce::Colour (spec.to));
        catalogue.products.push_back (std::move (product));
    }
    return catalogue;
}

// Joins the reply by hand from text pieces. Names, titles and addresses go through jsonText() so
// that quotes or backslashes in them cannot break the JSON, while numbers are inserted bare.
std::string DemoCatalogue::productsJson (const std::string& serverBaseUrl) const
{
    juce::StringArray entries;
    for (const auto& product : products)
    {
        // Both lists are filled in the same pass, so a title stands at the same position in
        // "soundbanks" and "soundbank_properties".
        juce::StringArray banks, titles;
        for (size_t i = 0; i < product.packages.size(); ++i)
        {
            // Integer division rounds down: 2600000 bytes are announced as 2, and 180000 bytes
            // would give 0 and are raised to 1.
            const auto& package = product.packages[i];
            // The announced size in whole megabytes, at least 1.
            const auto sizeMb = std::max<size_t> (1, package.content.size() / 1000000);
            banks.add ("{\"id\": " + juce::String (package.soundbankId) + ", \"name\": "
                       + jsonText (product.titles[i]) + ", \"size_mb\": " + juce::String ((juce::int64) sizeMb) + "}");
            titles.add (jsonText (product.titles[i]));
        }
        juce::String entry = "{\"product_id\": " + juce::String (product.productId)
                             + ", \"product_name\": " + jsonText (product.name)
                             + ", \"registration_date\": " + juce::String (product.dateAdded)
                             + ", \"serial_registration_id\": " + juce::String (product.serialRegistrationId)
                             + ", \"product_shop_link\": " + jsonText ("https://shop.kestrova.example/" + std::to_string (product.productId));
        // A product without an image leaves the key out altogether instead of sending an empty
        // address.
        if (! product.imagePath.empty())
            entry += ", \"product_image_url\": " + jsonText (serverBaseUrl + product.imagePath);
        entry += ", \"soundbanks\": [" + banks.joinIntoString (", ") + "], \"soundbank_properties\": ["
                 + titles.joinIntoString (", ") + "]}";
        entries.add (entry);
    }
    return ("{\"meta\":{\"count\":" + juce::String ((int) products.size()) + "},\"data\":["
            + entries.joinIntoString (",") + "]}")
        .toStdString();
}

void DemoCatalogue::install (StandInServer& server, StandInService& service) const
{
    service.setAccount (demoAccount());
    service.setProductsJson (productsJson (server.getBaseUrl()));
    for (const auto& product : products)
        for (const auto& package : product.packages)
            service.addPackage (package);

    // The route's handler captures this map by value, so the images outlive the catalogue.
    // StandInMain relies on that: it calls install() on a temporary that is gone before the first
    // request.
    std::map<std::string, std::string> images;
    for (const auto& product : products)
        if (! product.imagePath.empty())
            images[product.imagePath] = product.imagePng;
    server.addRoute ("GET", "/images/",
                     [images] (const RecordedRequest& request)
                     {
                         ScriptedReply reply;
                         // Looks up the whole request path, so anything under /images/ that is not
                         // a product's exact image path gets the 404.
                         const auto found = images.find (request.getPath());
                         if (found == images.end())
                         {
                             reply.status = 404;
                             reply.reason = "Not Found";
                             reply.body = "{}";
                             return reply;
                         }
                         reply.contentType = "image/png";
                         reply.body = found->second;
                         return reply;
                     });
}
} // namespace kestrova::standin
