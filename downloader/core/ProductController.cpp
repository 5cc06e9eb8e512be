/*
 * Joins the web service's product list with the state of downloads, imports and the library, and
 * reports the outcome per product. A load passes from the message thread to the pool for the
 * pictures and comes back to publish, which sorts the list and hands it to App. Statuses are
 * computed on demand from the download controller's files and package states, the install journal
 * and the database, then kept in statusCache. Package events are traced to the product that owns
 * the package; when one ends and the product comes out as NotImported, its import starts. Steps
 * posted to the message thread hold a weak reference and do nothing once the controller is gone.
 */
#include "downloader/core/ProductController.h"

#include "downloader/core/App.h"
#include "downloader/core/AppDataFolder.h"
#include "downloader/core/LicenseAgreementController.h"
#include "downloader/core/ProductImageCache.h"
#include "downloader/core/ProductLookups.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/items/SonivoSoundbank.h"

#include <algorithm>

namespace
{
juce::String describe (const UserProduct& product)
{
    return "(id: " + juce::String (product.productId) + ", name: " + product.productName + ")";
}

void logNoProductForPackage (long long packageId)
{
    juce::Logger::writeToLog ("[ProductController] WARNING: no product for soundbank package ID " +
                              juce::String (packageId));
}
} // namespace

void runAsync (juce::ThreadPool& pool, std::function<void (std::function<bool ()>)>&& function)
{
    class Task : public juce::ThreadPoolJob
    {
    public:
        explicit Task (std::function<void (std::function<bool ()>)>&& f)
            : juce::ThreadPoolJob ("Task"), work (std::move (f))
        {
        }

        JobStatus runJob () override
        {
            // The predicate points at this job, so it is valid just while work runs; the function
            // must not store it for later.
            work ([this] { return shouldExit (); });
            return jobHasFinished;
        }

    private:
        std::function<void (std::function<bool ()>)> work;
    };
    // The true makes the pool own the job and delete it once it has finished or been removed,
    // which is why nothing here keeps the pointer.
    pool.addJob (new Task (std::move (function)), true);
}

bool compareProducts (const UserProduct& a, const UserProduct& b, int sortMode)
{
    // Both comparisons are strict, as std::sort requires: two products with the same date or name
    // are "not before" each other, and their relative order is then unspecified.
    if (sortMode == byDateAdded)
        return a.dateAdded > b.dateAdded;
    // juce::String::compare compares code point by code point, case included.
    return a.productName.compare (b.productName) < 0;
}

ProductController::ProductController (App& application) : app (application)
{
    // Both controllers must exist before this object is constructed, as they are used here without
    // a null check.
    app.downloadController->addListener (this);
    app.importController->addListener (this);
}

ProductController::~ProductController ()
{
    // Cleared first, so that steps already posted to the message thread find a null reference
    // instead of a half-destroyed object.
    masterReference.clear ();
    listeners.clear ();
    if (app.downloadController != nullptr)
        app.downloadController->removeListener (this);
    if (app.importController != nullptr)
        app.importController->removeListener (this);
    // Asks the running job to exit and waits for it without a time limit. The uninstall job uses
    // this object directly, so the members must outlive it. The image job looks at the request
    // between two products; the uninstall job ignores it and runs to its end.
    threadPool.removeAllJobs (true, -1);
}

void ProductController::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ProductController::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void ProductController::loadProducts ()
{
    listeners.call ([] (Listener& l) { l.productsLoadingProgress (0.0f); });
    // Emptied when the load starts, so the next lookup computes each status afresh, even when the
    // load then fails.
    statusCache.clear ();

    app.api->listProducts (
        [weakThis = juce::WeakReference<ProductController> (this)] (
            std::vector<UserProduct> products, juce::String error)
        {
            // The answer can arrive after the controller was destroyed, so nothing of it is
            // touched before this check.
            auto* self = weakThis.get ();
            if (self == nullptr)
                return;
            if (error.isNotEmpty ())
            {
                self->listeners.call ([] (Listener& l) { l.productsLoadingProgress (1.0f); });
                self->listeners.call ([&] (Listener& l) { l.productsLoadingFailed (error); });
                return;
            }

            // Built here, where the facade's settings may be read; the job gets its own list.
            auto cache = std::make_shared<ProductImageCache> (
                getAppDataFolder ().getChildFile ("images"), *self->app.api);
            // The list is moved into the job and the cache is shared through a pointer, since
            // std::function needs a closure that can be copied. The job touches no member of the
            // controller, and mutable lets it fill in the pictures.
            runAsync (self->threadPool,
                      [weakThis, cache,
                       list = std::move (products)] (std::function<bool ()> shouldExit) mutable
                      {
                          // Called on the pool thread, while listeners belong to the message
                          // thread; the weak reference is therefore looked at there, when the
                          // posted step runs.
                          auto post = [weakThis] (float p)
                          {
                              juce::MessageManager::callAsync (
                                  [weakThis, p]
                                  {
                                      if (auto* s = weakThis.get ())
                                          s->listeners.call ([p] (Listener& l)
                                                             { l.productsLoadingProgress (p); });
                                  });
                          };
                          post (0.1f);
                          try
                          {
                              // Scales the cache's own 0 to 1 into the part above 0.1. With four
                              // products that all get a picture, the cache reports 0, 0.25, 0.5
                              // and 0.75, which become 0.1, 0.325, 0.55 and 0.775; the closing 1
                              // comes from publish.
                              cache->updateProductImages (
                                  list, shouldExit, [post] (float p) { post (0.1f + 0.9f * p); });
                          }
                          catch (const std::exception& e)
                          {
                              // A network error thrown by the image step must not cost the user
                              // the list: it is logged, and the products are still published with
                              // the pictures they got so far.
                              juce::Logger::writeToLog (
                                  "[ProductController] Error updating product images: " +
                                  juce::String::fromUTF8 (e.what ()));
                          }
                          // Posted after the progress steps, so it is delivered after them and the
                          // 1 from publish comes last.
                          juce::MessageManager::callAsync (
                              [weakThis, published = std::move (list)] () mutable
                              {
                                  if (auto* s = weakThis.get ())
                                      s->publish (std::move (published));
                              });
                      });
        });
}

void ProductController::publish (std::vector<UserProduct> products)
{
    // Sorted before it is handed over, so readers of app.products get the list in its final order.
    std::sort (products.begin (), products.end (),
               [this] (const UserProduct& a, const UserProduct& b)
               { return compareProducts (a, b, app.productSortMode); });
    app.publishProducts (std::move (products));
    // Reads app.products because the parameter was moved from just above. A product without titles
    // is worth a warning because getProductStatus can give it nothing but Missing.
    for (const auto& product : app.products)
        if (product.soundBankTitles.empty ())
            juce::Logger::writeToLog (
                "[ProductController] WARNING: Product has no sound bank titles configured " +
                describe (product));
    listeners.call ([] (Listener& l) { l.productsLoadingProgress (1.0f); });
    listeners.call ([] (Listener& l) { l.productsUpdated (); });
}

void ProductController::sortProducts ()
{
    // Sorts a copy and hands it back, so the shared list is not reordered in place while something
    // reads it. No listener is told here; the caller follows with notifyProductsUpdated when views
    // must rebuild.
    auto sorted = app.copyProducts ();
    std::sort (sorted.begin (), sorted.end (),
               [this] (const UserProduct& a, const UserProduct& b)
               { return compareProducts (a, b, app.productSortMode); });
    app.publishProducts (std::move (sorted));
}

void ProductController::notifyProductsUpdated ()
{
    listeners.call ([] (Listener& l) { l.productsUpdated (); });
}

void ProductController::presetProductStatus (long long productId, int status)
{
    statusCache[productId] = status;
    // Unlike notifyProductStatusChanged, this leaves the cache entry in place, so a listener that
    // asks for the status now gets the preset value.
    listeners.call ([productId] (Listener& l) { l.productStatusChanged (productId); });
}

//==============================================================================
bool ProductController::areAllSoundBanksDownloaded (long long productId)
{
    const auto product = findProductById (app.products, productId);
    if (!product)
        return false;
    const auto downloaded = app.downloadController->getDownloadedSoundbanks ();
    // An empty title list gives true, because all_of over nothing holds. getProductStatus
    // therefore tests for titles before it calls this.
    return std::all_of (product->soundBankTitles.begin (), product->soundBankTitles.end (),
                        [&] (const juce::String& title)
                        { return downloaded.count (title.trim ()) > 0; });
}

std::vector<juce::String>
ProductController::getDownloadedSoundBankFiles (const UserProduct& product)
{
    const auto downloaded = app.downloadController->getDownloadedSoundbanks ();
    std::vector<juce::String> files;
    for (const auto& title : product.soundBankTitles)
    {
        // A title without a file still adds an entry, so the result has the same length and order
        // as soundBankTitles. getProductStatus relies on that when it pairs files[i] with title i.
        const auto found = downloaded.find (title.trim ());
        files.push_back (found != downloaded.end () ? found->second.getFullPathName ()
                                                    : juce::String ());
    }
    return files;
}

int ProductController::getProductStatus (long long productId)
{
    // Anything that changes what a status is built from has to erase the entry first, or the old
    // value is returned here.
    if (const auto cached = statusCache.find (productId); cached != statusCache.end ())
        return cached->second;

    // Stays Missing for an unknown id and for a product without titles, and that answer is cached
    // like the others.
    int status = Missing;
    const auto product = findProductById (app.products, productId);
    if (product && !product->soundBankTitles.empty ())
    {
        if (areAllSoundBanksDownloaded (productId))
        {
            // A title whose file was installed and not imported since may still have the
            // rows of the version that the file replaced.
            const auto files = getDownloadedSoundBankFiles (*product);
            const auto& journal = app.importController->getInstallJournal ();
            // Starts false without a database, so fully downloaded products then come out as
            // NotImported or Importing.
            bool installed = app.database != nullptr;
            // Installed needs every title both present in the database and absent from the
            // journal, and the loop stops at the first that fails. With two titles in the database
            // and the second one's file in the journal, installed ends false.
            for (size_t i = 0; installed && i < files.size (); ++i)
                installed = app.database->findInstalledSoundbank (
                                                product->soundBankTitles[i].trim ())
                                .has_value () &&
                            !journal.contains (juce::File (files[i]));
            status = installed ? Installed : NotImported;
            // One file being imported is enough to show the whole product as Importing; otherwise
            // it stays NotImported.
            if (!installed)
                for (const auto& path : files)
                    if (app.importController->isImporting (juce::File (path)))
                    {
                        status = Importing;
                        break;
                    }
        }
        else
        {
            // At least one title has no file yet, so the packages decide. The flags are gathered
            // over all of them first, because the most active state wins whatever the package
            // order.
            bool downloading = false, queued = false, paused = false;
            for (const auto& package : product->soundBankPackages)
            {
                const auto state = app.downloadController->getDownloadState (package.id);
                downloading |= state == DownloadController::Downloading;
                queued |= state == DownloadController::Queued;
                paused |= state == DownloadController::Paused;
            }
            // Packages that are Paused, Queued and Downloading give Downloading; Paused and None
            // give Paused. With none of the three states, the product is Missing even if some of
            // its titles have files.
            status = downloading ? Downloading : queued ? Queued : paused ? Paused : Missing;
        }
    }
    statusCache[productId] = status;
    return status;
}

void ProductController::notifyProductStatusChanged (long long productId)
{
    // Erased before the call, so a listener that asks for the status from inside its callback gets
    // a newly computed one.
    statusCache.erase (productId);
    listeners.call ([productId] (Listener& l) { l.productStatusChanged (productId); });
}

void ProductController::postStatusChanged (long long productId)
{
    // Runs the notification from the message loop, after the current call has returned, rather
    // than in the middle of it.
    juce::MessageManager::callAsync (
        [weakThis = juce::WeakReference<ProductController> (this), productId]
        {
            if (auto* self = weakThis.get ())
                self->notifyProductStatusChanged (productId);
        });
}

//==============================================================================
void ProductController::importSoundBanksForProduct (long long productId)
{
    const auto product = findProductById (app.products, productId);
    if (!product)
    {
        juce::Logger::writeToLog (
            "[ProductController] Error importing soundbanks for product (id: " +
            juce::String (productId) + "): could not find product in model");
        return;
    }
    juce::Logger::writeToLog ("[ProductController] Importing soundbanks for product " +
                              describe (*product) + "...");
    // Titles that are not downloaded have an empty path and are skipped. The others are all handed
    // over, with no check here whether a file is already installed.
    for (const auto& path : getDownloadedSoundBankFiles (*product))
        if (path.isNotEmpty ())
            app.importController->importSoundbankIntoDatabase (juce::File (path));
    postStatusChanged (productId);
}

void ProductController::downloadSoundBanksForProduct (long long productId)
{
    if (app.licenseAgreementController == nullptr)
        return;
    app.licenseAgreementController->obtainSoundbankLicenseAgreementAcceptance (
        [weakThis = juce::WeakReference<ProductController> (this), productId] (bool accepted)
        {
            auto* self = weakThis.get ();
            if (self == nullptr || !accepted)
                return;
            // The answer may come long after the request, so the product is looked up again, and
            // the test for missing files is made now and not before the question.
            if (!findProductById (self->app.products, productId))
            {
                juce::Logger::writeToLog (
                    "[ProductController] Error downloading soundbanks for product (id: " +
                    juce::String (productId) + "): could not find product in model");
                return;
            }
            if (!self->areAllSoundBanksDownloaded (productId))
                self->downloadSoundBanksForProductInternal (productId);
        });
}

void ProductController::downloadSoundBanksForProductInternal (long long productId)
{
    const auto product = findProductById (app.products, productId);
    if (!product)
        return;
    juce::Logger::writeToLog ("[ProductController] Downloading soundbanks for product " +
                              describe (*product) + "...");

    auto& downloads = *app.downloadController;
    // This pass checks the packages before any is queued, so a refusal leaves the download queue
    // untouched. A package with no owner ends the check but not the request; the packages are
    // still gathered below.
    for (const auto& package : product->soundBankPackages)
    {
        const auto owner = findProductForSoundBankPackage (app.products, package.id);
        if (!owner)
            break;
        if (owner->soundBankTitles.empty ())
        {
            const DownloadResult result{"Product has no sound bank titles configured",
                                        DownloadResult::internalError};
            // Sent through the download controller's own listener list, so its listeners hear of
            // an end for this package although no download was begun.
            downloads.listeners.call ([&] (DownloadControllerListener& l)
                                      { l.downloadFinished (package.id, {}, result); });
            juce::Logger::writeToLog (
                "[DownloadController] ERROR: Cannot download sound bank package for product that "
                "has no sound bank titles configured " +
                describe (*owner));
            postStatusChanged (productId);
            return;
        }
    }

    std::vector<long long> ids;
    for (const auto& package : product->soundBankPackages)
    {
        // Packages in any other state are left out, such as one that is Downloading. With states
        // Downloading, Paused and None, the last two ids are passed on.
        const auto state = downloads.getDownloadState (package.id);
        if (state == DownloadController::None || state == DownloadController::Queued ||
            state == DownloadController::Paused)
            ids.push_back (package.id);
    }

    bool running = false;
    {
        const juce::ScopedLock guard (downloads.queueLock);
        running = downloads.thread.isWorking ();
    }
    if (running)
        downloads.appendDownloads (std::move (ids));
    else
        downloads.queueDownloads (std::move (ids));
    postStatusChanged (productId);
}

void ProductController::downloadSoundBanksForAllProducts ()
{
    if (app.licenseAgreementController == nullptr)
        return;
    app.licenseAgreementController->obtainSoundbankLicenseAgreementAcceptance (
        [weakThis = juce::WeakReference<ProductController> (this)] (bool accepted)
        {
            auto* self = weakThis.get ();
            if (self == nullptr || !accepted)
                return;
            // The ids are copied out first, because the calls below run other code that could
            // replace app.products while it was being walked. Each call also goes through the
            // licence step for its own product.
            std::vector<long long> ids;
            for (const auto& product : self->app.products)
                ids.push_back (product.productId);
            for (auto id : ids)
                self->downloadSoundBanksForProduct (id);
        });
}

//==============================================================================
void ProductController::downloadStarted (long long packageId)
{
    // Dropping the cached status here is what lets the product move on from Queued, Paused or
    // Missing.
    if (const auto product = findProductForSoundBankPackage (app.products, packageId))
        notifyProductStatusChanged (product->productId);
    else
        logNoProductForPackage (packageId);
}

void ProductController::downloadProgress (long long packageId, float progress, float speed,
                                          bool extracting)
{
    const auto product = findProductForSoundBankPackage (app.products, packageId);
    if (!product)
        return;

    // Packages weigh by their size; when the sizes say nothing (all 0) each weighs the same.
    float totalSize = 0.0f;
    // Sizes of 300 and 100 with progress 0.5 and 1 give (150 + 100) / 400 = 0.625. With both sizes
    // 0, each package weighs 1 and the result is 1.5 / 2 = 0.75.
    for (const auto& package : product->soundBankPackages)
        totalSize += (float)package.sizeMb;
    const bool equalWeights = totalSize <= 0.0f;
    if (equalWeights)
        totalSize = (float)product->soundBankPackages.size ();

    float done = 0.0f;
    for (const auto& package : product->soundBankPackages)
    {
        // The package that reported uses the value from the event; the others are asked for their
        // last known progress, so the sum covers the whole product.
        const float p = package.id == packageId
                            ? progress
                            : app.downloadController->getDownloadProgress (package.id);
        done += (equalWeights ? 1.0f : (float)package.sizeMb) * p;
    }
    const float combined = totalSize > 0.0f ? done / totalSize : 0.0f;
    const auto productId = product->productId;
    listeners.call ([&] (Listener& l)
                    { l.productDownloadProgress (productId, combined, speed, extracting); });
}

void ProductController::downloadStopped (long long packageId)
{
    // A stop is handled like an end: the status is computed again from what is on disk and in the
    // queue.
    downloadFinished (packageId, {}, {});
}

void ProductController::downloadFinished (long long packageId, std::vector<juce::File>,
                                          DownloadResult)
{
    // The files and the result are not looked at, so success and failure take the same path and
    // the recomputed status decides what follows.
    const auto product = findProductForSoundBankPackage (app.products, packageId);
    if (!product)
    {
        logNoProductForPackage (packageId);
        return;
    }
    // Without this, the lookup below would return the status cached during the download.
    // NotImported requires a file for every title, so when the first of two packages ends and the
    // second one's title has no file, no import starts.
    statusCache.erase (product->productId);
    if (getProductStatus (product->productId) == NotImported)
        importSoundBanksForProduct (product->productId);
    // Erases the entry a second time, since the lookup above has just cached a status that the
    // import may have made outdated.
    notifyProductStatusChanged (product->productId);
}

void ProductController::soundbankImported (juce::File soundbankFile, ImportResult)
{
    // The event names a file, so the way to the product is file to title to product. The import's
    // result is not used: a failed import changes the status as well. A file that matches no
    // downloaded title notifies nobody.
    for (const auto& [title, file] : app.downloadController->getDownloadedSoundbanks ())
    {
        if (file != soundbankFile)
            continue;
        if (title.isEmpty ())
            return;
        for (const auto& product : app.products)
            if (std::find (product.soundBankTitles.begin (), product.soundBankTitles.end (),
                           title) != product.soundBankTitles.end ())
            {
                notifyProductStatusChanged (product.productId);
                return;
            }
        return;
    }
}

//==============================================================================
void ProductController::uninstallSoundBanksForProduct (long long productId)
{
    listeners.call ([productId] (Listener& l) { l.uninstallStarted (productId); });

    const auto product = findProductById (app.products, productId);
    if (!product)
    {
        juce::Logger::writeToLog (
            "[ProductController] Error uninstalling soundbanks of product (id: " +
            juce::String (productId) + "): could not find product in model");
        // Ends the wait that uninstallStarted began.
        uninstallFinished (productId, "Could not find the product to uninstall (id: " +
                                          juce::String (productId) + ").");
        return;
    }
    juce::Logger::writeToLog ("[ProductController] Uninstalling soundbanks of product " +
                              describe (*product) + "...");
    // Done on the message thread before the job is queued, so the completed marks are gone before
    // the worker deletes the first file.
    for (const auto& package : product->soundBankPackages)
        app.downloadController->thread.setCompleted (package.id, false);

    // The worker keeps its own copy: a load may replace the list meanwhile.
    runAsync (threadPool,
              [weakThis = juce::WeakReference<ProductController> (this), this,
               copy = *product] (std::function<bool ()>)
              {
                  // Uses this object directly on the pool thread, which holds because the
                  // destructor waits for the running job. The weak reference serves the posted
                  // step, which may run after destruction.
                  const auto error = uninstall (copy);
                  juce::MessageManager::callAsync (
                      [weakThis, id = copy.productId, error]
                      {
                          if (auto* self = weakThis.get ())
                              self->uninstallFinished (id, error);
                      });
              });
}

// Takes each file in turn, library entry first and file second. An error adds a line and the work
// goes on, so one locked file does not keep the others; an empty result means that no error was
// recorded.
juce::String ProductController::uninstall (const UserProduct& product)
{
    juce::StringArray lines;
    for (const auto& path : getDownloadedSoundBankFiles (product))
    {
        if (path.isEmpty ())
            continue;
        if (app.database != nullptr)
            app.database->withLibrary (
                [&] (SonivoLibraryDatabase& library)
                {
                    // Matches by full path. The break after the first match also keeps the loop
                    // from walking on through a list that the deletion may have changed.
                    for (auto* soundbank : library.getSoundbanks ())
                        if (soundbank->getFullPathName () == path)
                        {
                            const auto text =
                                library.deleteSoundbank ({soundbank->getId ()}, false);
                            if (text.isNotEmpty ())
                                lines.add (path + ": " + text);
                            break;
                        }
                });

        const juce::File file (path);
        // deleteFile also returns true when there was no file, so an archive that is already gone
        // is not an error. When it returns false, the wait below is skipped and the error line is
        // added at once.
        bool gone = file.deleteFile ();
        // Deletion may take a moment to show; a file made again (by a download) must not
        // keep the worker here, so the wait is bounded.
        for (int waited = 0; gone && file.existsAsFile (); waited += 200)
        {
            // With a limit of 3000 and steps of 200, the loop sleeps 15 times, then finds waited
            // at 3000 and gives up after about three seconds.
            if (waited >= deleteWaitMs)
                gone = false;
            else
                juce::Thread::sleep (200);
        }
        if (!gone)
            lines.add (path + ": Could not delete file.");
    }
    return lines.joinIntoString ("\n");
}

void ProductController::uninstallFinished (long long productId, const juce::String& error)
{
    // Comes first, because the status computed afterwards depends on the download controller's
    // view of which files exist.
    app.downloadController->soundbankFolderChanged ();
    listeners.call ([&] (Listener& l) { l.uninstallFinished (productId, error); });
    notifyProductStatusChanged (productId);
}
