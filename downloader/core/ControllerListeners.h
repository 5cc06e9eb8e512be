#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The observer interfaces through which the downloader's controllers tell each other and the
    views what happened, and the two result records they pass along.

    They live apart from the controllers because the controllers derive from each other's
    interfaces; each controller exposes its own as a nested `Listener` alias
    (`ImportController::Listener` and so on). Every operation has an empty default body except
    soundbankFolderChanged, which every implementer provides. Listeners are never deleted
    through these interfaces, so their destructors are protected and not virtual.

    Threads: every call, registration and removal happens on the message thread; controllers
    post what arises on other threads to the message thread first.
*/

/** The outcome of one package download as the download listeners see it. */
struct DownloadResult
{
    enum Kind
    {
        ok = 0,              ///< downloaded and extracted, stopped, or a paused package's progress
        transferFailed = 1,  ///< the web client's error text
        extractionFailed = 2,
        internalError = 3
    };

    juce::String error; ///< the text shown to the user; empty when there is nothing to show
    int kind = ok;
};

/** The outcome of importing one soundbank archive into the library database. */
struct ImportResult
{
    enum Status
    {
        imported = 0,
        archiveUnusable = 1, ///< not openable, not an archive, or its metadata is missing or broken
        databaseRefused = 2, ///< a database statement failed
        otherFailure = 3
    };

    int status = otherFailure;
    juce::Result result = juce::Result::fail ({}); ///< ok exactly when status is imported
    juce::String soundbankTitle;                  ///< set only when status is imported
};

class LoginControllerListener
{
public:
    virtual void loginStarted() {}
    virtual void loginSucceeded() {}
    virtual void loginFailed (juce::String error) { juce::ignoreUnused (error); }
    virtual void loggedOut() {}

protected:
    ~LoginControllerListener() = default;
};

class ProductControllerListener
{
public:
    virtual void productsLoadingProgress (float progress) { juce::ignoreUnused (progress); }
    virtual void productsUpdated() {}
    virtual void productsLoadingFailed (juce::String error) { juce::ignoreUnused (error); }
    virtual void productDownloadProgress (long long productId, float progress, float speed, bool extracting)
    {
        juce::ignoreUnused (productId, progress, speed, extracting);
    }
    virtual void productStatusChanged (long long productId) { juce::ignoreUnused (productId); }
    virtual void uninstallStarted (long long productId) { juce::ignoreUnused (productId); }
    virtual void uninstallFinished (long long productId, juce::String error) { juce::ignoreUnused (productId, error); }

protected:
    ~ProductControllerListener() = default;
};

class DownloadControllerListener
{
public:
    virtual void downloadStarted (long long packageId) { juce::ignoreUnused (packageId); }
    virtual void downloadProgress (long long packageId, float progress, float speed, bool extracting)
    {
        juce::ignoreUnused (packageId, progress, speed, extracting);
    }
    /** Part of the interface; a stopped download is reported by downloadFinished without files. */
    virtual void downloadStopped (long long packageId) { juce::ignoreUnused (packageId); }
    virtual void downloadFinished (long long packageId, std::vector<juce::File> files, DownloadResult result)
    {
        juce::ignoreUnused (packageId, files, result);
    }

protected:
    ~DownloadControllerListener() = default;
};

class ImportControllerListener
{
public:
    /** One import request has been completed; both arguments are copies. */
    virtual void soundbankImported (juce::File soundbankFile, ImportResult result)
    {
        juce::ignoreUnused (soundbankFile, result);
    }

protected:
    ~ImportControllerListener() = default;
};

class SoundbankFolderControllerListener
{
public:
    virtual void moveStarted() {}
    /** progress: the share of the source folder's bytes already moved, below 1. */
    virtual void moveProgress (float progress, juce::String fileName) { juce::ignoreUnused (progress, fileName); }
    virtual void moveFinished (juce::Result result) { juce::ignoreUnused (result); }
    virtual void soundbankFolderChanged() = 0;

protected:
    ~SoundbankFolderControllerListener() = default;
};
