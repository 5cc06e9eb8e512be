#pragma once

#include "downloader/core/ControllerListeners.h"
#include "downloader/core/ProductLoader.h"
#include "downloader/webclient/UserProduct.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <vector>

class App;

/** The orders of App::products; any value other than byDateAdded sorts by name. */
enum ProductSortMode
{
    byName = 0,
    byDateAdded = 1
};

/** One product's state, out of the download, import and library state (6 is never used). */
enum ProductStatus
{
    Missing = 0,
    Paused = 1,
    Queued = 2,
    Downloading = 3,
    Importing = 4,
    NotImported = 5,
    Installed = 7
};

/** Runs the function once on the pool, in a job named "Task", with a predicate telling whether
    the job is asked to exit. */
void runAsync (juce::ThreadPool& pool, std::function<void (std::function<bool ()>)>&& function);

/** Whether a goes before b in the sort mode: newest dateAdded first for byDateAdded, else by
    name, code point by code point, case-sensitive. */
bool compareProducts (const UserProduct& a, const UserProduct& b, int sortMode);

/** Everything the downloader knows about the user's products between the web service and the
    views: loads the product list (with the product images) after a login, keeps it sorted,
    computes each product's status, and turns download, import and uninstall requests into
    calls on the download controller, the import controller and the library. It re-broadcasts
    what concerns a product to its listeners.

    A load tells the listeners progress 0, then (after the list arrived) 0.1 and 0.1 + 0.9 p
    while the images are fetched, then 1 and productsUpdated; a failed list gives 1 and
    productsLoadingFailed, and the old list stays. A status is cached until a load,
    notifyProductStatusChanged or the end of one of the product's packages.

    Lifecycle: owned by the application object (as its product loader); it adds itself to the
    download and import controllers' lists and leaves them when destroyed. Destruction empties
    the listener list, then stops its pool (the running job ends first); steps its jobs posted
    to the message thread are dropped.

    Threads: every operation and listener call on the message thread. The image step and the
    uninstall worker run on the controller's one-thread pool, each on its own copies, and post
    their results back; status lookups never wait for an import. */
class ProductController : public DownloadControllerListener,
                          public ImportControllerListener,
                          public ProductLoader
{
public:
    using Listener = ProductControllerListener;

    /** How long an uninstall waits for a deleted archive to be gone before it reports it. */
    static constexpr int deleteWaitMs = 3000;

    explicit ProductController (App& app);
    ~ProductController () override;

    void loadProducts () override;

    int getProductStatus (long long productId);
    void notifyProductStatusChanged (long long productId);

    void importSoundBanksForProduct (long long productId);
    /** Behind the licence agreement; does nothing when every title is downloaded. */
    void downloadSoundBanksForProduct (long long productId);
    void downloadSoundBanksForProductInternal (long long productId);
    void downloadSoundBanksForAllProducts ();
    void uninstallSoundBanksForProduct (long long productId);

    void sortProducts ();
    /** Tells every listener productsUpdated (after a re-sort, so the views rebuild). */
    void notifyProductsUpdated ();
    /** Holds the status as the product's cached status until it is next recomputed, and tells
        the listeners productStatusChanged. Lets a view be shown in any status without running
        the download road (view tests, screenshots). */
    void presetProductStatus (long long productId, int status);
    bool areAllSoundBanksDownloaded (long long productId);
    /** The downloaded file of each title, in title order; an empty path for a title without
        one. Any thread. */
    std::vector<juce::String> getDownloadedSoundBankFiles (const UserProduct& product);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void downloadStarted (long long packageId) override;
    void downloadProgress (long long packageId, float progress, float speed,
                           bool extracting) override;
    void downloadStopped (long long packageId) override;
    void downloadFinished (long long packageId, std::vector<juce::File> files,
                           DownloadResult result) override;
    void soundbankImported (juce::File soundbankFile, ImportResult result) override;

private:
    void publish (std::vector<UserProduct> products);
    void postStatusChanged (long long productId);
    /** Pool thread: removes the product's soundbanks and files; the error lines joined. */
    juce::String uninstall (const UserProduct& product);
    void uninstallFinished (long long productId, const juce::String& error);

    App& app;
    juce::ListenerList<Listener> listeners;
    std::map<long long, int> statusCache;
    juce::ThreadPool threadPool{1};

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProductController)
    JUCE_DECLARE_NON_COPYABLE (ProductController)
};
