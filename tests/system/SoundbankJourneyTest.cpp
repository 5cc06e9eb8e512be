// A soundbank's whole way through both programs, everything real and HOME at a temporary folder:
// the downloader signs in to the local HTTPS stand-in of the web service, lists the product and
// downloads its package over a connection that breaks off once, resumes, unpacks and imports
// it. Then, in the same HOME, the built plug-in is loaded by the framework's hosts (VST3 and
// LV2): a loop of that soundbank plays in time with the host on the bus its state names, the
// state restores in a new instance, and the hosted window is drawn into a screenshot. Last, the
// player's own main view over the same library lists the soundbank in its browser, and one of
// its loops dragged from there onto a key plays on the key's note.
//
// The programs meet only in the files: the downloader's objects are gone before the player is
// loaded, and the player is a separate binary with its own copy of everything.

#include "downloader/core/App.h"
#include "downloader/core/AppSettings.h"
#include "downloader/core/PackageDownload.h"
#include "tests/downloader/WebClientFixture.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/downloader/core/PackageWriter.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WavFiles.h"
#include "tests/system/PlayerBrowserCheck.h"
#include "tests/system/ScreenGrab.h"

#include <boost/asio/ssl.hpp>

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrova::test
{
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace
{
constexpr long long productId = 501;
constexpr long long serialId = 9501;
constexpr long long soundbankId = 5011;
constexpr int loopNote = 36;
constexpr int firstChannelOfBus1 = 2; // bus 1 is outputs "3-4"
const char* const bankTitle = "Click Loops";
const char* const loopMember = "Loops/Loop_120_click.wav";

const sonivo::test::BuiltPluginPaths builtPlugin{SONIVO_TEST_VST3_BINARY_DIR,
                                                 SONIVO_TEST_LV2_BUNDLE_DIR, SONIVO_TEST_LV2_URI};

/** The click loop moved on by half a beat: a second loop that sounds apart from the first. */
juce::AudioBuffer<float> makeOffbeatLoop ()
{
    auto audio = sonivo::test::makeClickLoopAudio ();
    juce::AudioBuffer<float> shifted (audio.getNumChannels (), audio.getNumSamples ());
    shifted.clear ();
    const int half = 11025;
    for (int c = 0; c < audio.getNumChannels (); ++c)
        shifted.copyFrom (c, half, audio, c, 0, audio.getNumSamples () - half);
    return shifted;
}

/** The soundbank the shop sells: its metadata, two "Loop_120_…" loops and a preview of noise
    that does not compress, so that the package is large enough to break off in the middle of
    the soundbank file. */
juce::MemoryBlock makeClickLoopsBank ()
{
    juce::StringPairArray info;
    info.set ("title", bankTitle);
    info.set ("serial", "90015011");
    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    tree.add (loopMember, sonivo::test::wavBytes (sonivo::test::makeClickLoopAudio (), 44100.0, 24));
    tree.add ("Loops/Loop_120_offbeat.wav", sonivo::test::wavBytes (makeOffbeatLoop (), 44100.0, 24));
    juce::MemoryBlock preview (1500000);
    juce::Random (56).fillBitsRandomly (preview.getData (), preview.getSize ());
    tree.add ("Extras/Preview.bin", preview);
    return tree.toWriter ().toMemory ();
}

std::string toStdString (const juce::MemoryBlock& bytes)
{
    return std::string (static_cast<const char*> (bytes.getData ()), bytes.getSize ());
}

juce::String sampleUrl () { return juce::String ("sonivo:") + bankTitle + "/" + loopMember; }

/** The player's state as a host keeps it, with loop 0 playing the soundbank's loop on output
    bus 1 and the master tempo at the host's 100 bpm. */
juce::MemoryBlock soundbankLoopState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    return sonivo::test::editHostedPlayerState (
        blob,
        [] (juce::XmlElement& state)
        {
            sonivo::test::setSavedEngineValue (state, "loop0.fileName", sampleUrl ());
            sonivo::test::setSavedEngineValue (state, "loop0.outputBus", "1");
            sonivo::test::setSavedEngineValue (state, "master.masterBpm", "100");
            sonivo::test::setSavedEngineValue (state, "master.outputBpm", "100");
        });
}

/** The saved value of an engine parameter in a host's state blob, or "(none)". */
juce::String savedEngineValue (const juce::MemoryBlock& hostBlob, const juce::String& path)
{
    juce::String value = "(none)";
    sonivo::test::editHostedPlayerState (
        hostBlob,
        [&] (juce::XmlElement& state)
        {
            if (auto* engine = state.getChildByAttribute ("prefix", "engine"))
                if (auto* p = engine->getChildByAttribute ("name", path))
                    value = p->getStringAttribute ("value");
        });
    return value;
}

/** Prepares the plug-in with all 32 outputs at 48 kHz, waits until the loop sounds, then holds
    the note for 4 s and lets it ring 1 s: the clicks must fall on the host's beat on bus 1
    and nowhere else. */
void expectLoopPlaysOnBus1AtTheHostTempo (juce::AudioPluginInstance& plugin)
{
    using namespace sonivo::test;
    ASSERT_TRUE (enableAllOutputs (plugin)) << plugin.getBusCount (false) << " output buses";
    PlayingTransport transport;
    plugin.setPlayHead (&transport);
    plugin.prepareToPlay (hostRate, hostBlock);
    ASSERT_TRUE (waitUntilLoopSounds (plugin, transport, loopNote, firstChannelOfBus1))
        << "the soundbank's loop never sounded";

    const int held = (int)(hostRate * 4.0);
    const auto audio = renderNote (plugin, transport, loopNote, (int)(hostRate * 5.0), held);
    for (int c = 0; c < 32; ++c)
    {
        if (c != firstChannelOfBus1 && c != firstChannelOfBus1 + 1)
        {
            EXPECT_EQ (channelPeak (audio, c, 0, audio.getNumSamples ()), 0.0f) << "output " << c + 1;
        }
    }
    EXPECT_GT (channelPeak (audio, firstChannelOfBus1 + 1, 0, held), 0.3f);
    expectClicksOnTheHostBeat (findClickPeaks (audio, firstChannelOfBus1, held));
    plugin.releaseResources ();
    plugin.setPlayHead (nullptr);
}

class SoundbankJourney : public WebClientFixture
{
protected:
    void SetUp () override
    {
        WebClientFixture::SetUp ();
        home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        account.email = "listener@example.com";
        account.password = "Click-Loops-56";
        service->setAccount (account);
        service->setProductsJson (
            "{\"meta\":{\"count\":1},\"data\":[{\"product_id\": " + std::to_string (productId) +
            ", \"product_name\": \"Click Loops\", \"registration_date\": 100"
            ", \"serial_registration_id\": " + std::to_string (serialId) +
            ", \"soundbanks\": [{\"id\": " + std::to_string (soundbankId) +
            ", \"name\": \"Click Loops\", \"size_mb\": 2}], \"soundbank_properties\": "
            "[\"Click Loops\"]}]}");

        bank = makeClickLoopsBank ();
        const auto packageFile = folder.getChildFile ("Click Loops.tar.gz");
        ASSERT_TRUE (writePackage (packageFile, PackageFormat::tarGz,
                                   {{"Readme.txt", juce::MemoryBlock ("Click loops\n", 12)},
                                    {juce::String (bankTitle) + ".sonivo", bank}}));
        package.serialRegistrationId = serialId;
        package.soundbankId = soundbankId;
        package.content = toStdString (readBytes (packageFile));
        package.fileName = "Click Loops.tar.gz";
        service->addPackage (package);
    }

    void TearDown () override
    {
        stopDownloader ();
        WebClientFixture::TearDown ();
    }

    void startDownloader ()
    {
        auto setup = makeTestSetup ();
        setup.api.baseUrl = server->getBaseUrl () + "/rest";
        setup.configureApi = [ca = caFile] (Api& api)
        {
            auto httpConfig = api.getConfiguration ()->getHttpConfig ();
            httpConfig.set_ssl_context_callback ([ca] (boost::asio::ssl::context& context)
                                                 { context.load_verify_file (ca); });
            api.getConfiguration ()->setHttpConfig (httpConfig);
        };
        setup.makeProductLoader = [] (App& a) { return std::make_unique<ProductController> (a); };
        app = std::make_unique<App> (std::move (setup));
        soundbankFolder = home.getChildFile ("Soundbanks");
        ASSERT_TRUE (soundbankFolder.createDirectory ());
        app->soundbankFolderController->setSoundbankFolder (soundbankFolder);
    }

    void stopDownloader ()
    {
        if (app != nullptr)
            app->shutdown ();
        app.reset ();
        pumpMessagesFor (20);
    }

    int status () { return app->productController->getProductStatus (productId); }

    std::vector<standin::RecordedRequest> packageRequests () const
    {
        const auto path = "/rest/downloader/1.0/download/" + std::to_string (serialId) + "/" +
                          std::to_string (soundbankId);
        std::vector<standin::RecordedRequest> found;
        for (auto& request : server->getRequests ())
            if (request.getPath () == path)
                found.push_back (request);
        return found;
    }

    /** Signs in, lists the product, downloads it over a connection that breaks off once,
        resumes and waits until it is unpacked and imported. */
    void downloadAndImport ()
    {
        startDownloader ();
        app->loginController->login (juce::String (account.email),
                                     juce::String (account.password), false);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return !app->copyProducts ().empty (); }, 30000))
            << "the product list never came";
        const auto products = app->copyProducts ();
        ASSERT_EQ (products.size (), 1u);
        EXPECT_EQ (products[0].productName, "Click Loops");
        ASSERT_EQ (products[0].soundBankPackages.size (), 1u);
        EXPECT_EQ (status (), Missing);

        // The user has accepted the licence once before.
        app->settings->userSettings->setValue (SettingsKeys::wasSoundbankLicenseAgreementAccepted,
                                               true);
        ASSERT_GT (package.content.size (), 1400000u);
        standin::StandInService::Fault drop;
        drop.dropAfterBodyBytes = 700000;
        service->addFault (serialId, soundbankId, drop);
        app->productController->downloadSoundBanksForProduct (productId);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return status () == Paused; }, 60000))
            << "status " << status ();
        const auto partFile =
            getDownloadWorkFiles (products[0].soundBankPackages[0], soundbankFolder).first;
        const auto partial = partFile.getSize ();
        EXPECT_GT (partial, 0);
        EXPECT_LE (partial, 700000);

        app->productController->downloadSoundBanksForProduct (productId);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return status () == Installed; }, 120000))
            << "status " << status ();
        const auto requests = packageRequests ();
        ASSERT_EQ (requests.size (), 2u);
        EXPECT_FALSE (requests[0].findHeader ("Range").has_value ());
        EXPECT_EQ (requests[1].findHeader ("Range").value_or (""),
                   "bytes=" + std::to_string (partial) + "-");
        EXPECT_FALSE (partFile.exists ());

        // Byte for byte what was served: the break fell inside the soundbank file.
        const auto installed = app->downloadController->getDownloadedSoundbanks ();
        ASSERT_EQ (installed.count (bankTitle), 1u);
        const auto archive = installed.at (bankTitle);
        EXPECT_TRUE (archive.isAChildOf (soundbankFolder)) << archive.getFullPathName ();
        EXPECT_TRUE (readBytes (archive) == bank) << "the resumed soundbank differs";
        const auto titles = listLibraryTitles ();
        ASSERT_EQ (titles.size (), 1);
        EXPECT_EQ (titles[0], juce::String (bankTitle) + " (" + archive.getFullPathName () + ")");
        stopDownloader ();
    }

    /** Loads the format, sets the soundbank loop's state, checks it plays, and gives its state
        to a new instance, which must keep the loop and play it the same way. */
    void playInHostedPlugin (const juce::String& formatName)
    {
        SCOPED_TRACE (formatName);
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats ();
        auto first = sonivo::test::loadBuiltPlugin (formats, formatName, builtPlugin);
        ASSERT_NE (first.instance, nullptr) << first.error;
        const auto state = soundbankLoopState (*first.instance);
        ASSERT_GT (state.getSize (), 8u);
        first.instance->setStateInformation (state.getData (), (int)state.getSize ());
        expectLoopPlaysOnBus1AtTheHostTempo (*first.instance);

        juce::MemoryBlock saved;
        first.instance->getStateInformation (saved);
        EXPECT_EQ (savedEngineValue (saved, "loop0.fileName"), sampleUrl ());
        EXPECT_EQ (savedEngineValue (saved, "loop0.outputBus"), "1");
        first.instance.reset ();

        auto second = sonivo::test::loadBuiltPlugin (formats, formatName, builtPlugin);
        ASSERT_NE (second.instance, nullptr) << second.error;
        second.instance->setStateInformation (saved.getData (), (int)saved.getSize ());
        juce::MemoryBlock restored;
        second.instance->getStateInformation (restored);
        EXPECT_EQ (savedEngineValue (restored, "loop0.fileName"), sampleUrl ());
        EXPECT_EQ (savedEngineValue (restored, "loop0.outputBus"), "1");
        expectLoopPlaysOnBus1AtTheHostTempo (*second.instance);
    }

    /** Opens the hosted VST3's window on the virtual screen and saves what the screen shows
        of it. The plug-in draws into its own window inside the host's, so it is read from the
        X server, not from the host's components. */
    void screenshotHostedWindow ()
    {
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats ();
        auto loaded = sonivo::test::loadBuiltPlugin (formats, "VST3", builtPlugin);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        std::unique_ptr<juce::AudioProcessorEditor> editor (loaded.instance->createEditorIfNeeded ());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The window has been drawn once the grab shows more than a background.
        juce::Image shot;
        pumpMessagesUntil (
            [&]
            {
                shot = sonivo::test::grabScreenArea (editor->getScreenBounds ());
                return sonivo::test::countColours (shot) > 50;
            },
            30000);
        ASSERT_TRUE (shot.isValid ());
        EXPECT_EQ (shot.getWidth (), editor->getWidth ());
        EXPECT_GT (sonivo::test::countColours (shot), 50) << "the hosted window drew nothing";
        const auto file = juce::File (SONIVO_TEST_SCREENSHOT_DIR)
                              .getChildFile ("downloaded-soundbank-hosted-vst3.png");
        file.getParentDirectory ().createDirectory ();
        file.deleteFile ();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk ()) << file.getFullPathName ();
        juce::PNGImageFormat ().writeImageToStream (shot, out);
        ASSERT_TRUE (sonivo::test::closeHostedEditor (editor));
        loaded.instance.reset ();
    }

    standin::StandInService::Account account;
    standin::StandInService::Package package;
    juce::MemoryBlock bank;
    std::unique_ptr<App> app;
    juce::File home, soundbankFolder;
};
} // namespace

TEST_F (SoundbankJourney, ADownloadedSoundbankPlaysInTimeInBothPluginFormatsAndShowsInTheWindow)
{
    ASSERT_NO_FATAL_FAILURE (downloadAndImport ());
    for (const char* format : {"VST3", "LV2"})
        ASSERT_NO_FATAL_FAILURE (playInHostedPlugin (format));
    ASSERT_NO_FATAL_FAILURE (screenshotHostedWindow ());
    ASSERT_NO_FATAL_FAILURE (sonivo::test::expectBrowserListsSoundbank (bankTitle));
    ASSERT_NO_FATAL_FAILURE (sonivo::test::expectBrowserSampleDragsOntoKey (
        {bankTitle, "Loops", "Loop_120_click.wav"}, sampleUrl ()));
}
} // namespace kestrova::test
