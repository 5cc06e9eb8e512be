#pragma once

#include "downloader/core/App.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/SoundBankView.h"
#include "downloader/views/ViewController.h"
#include "tests/downloader/WebClientFixture.h"
#include "tests/downloader/views/SignInFixture.h"

namespace kestrova::test
{
/** The real window with the real product controller over the stand-in, in a fresh HOME, with
    a soundbank folder chosen and a product list published; statuses are preset on the product
    controller rather than produced by running downloads. */
class ProductWindow : public WebClientFixture
{
protected:
    void SetUp () override;
    void TearDown () override;

    /** A product with packages of the given sizes (ids productId * 10 + 1, + 2, ...). */
    static UserProduct makeProduct (long long productId, const juce::String& name,
                                    std::vector<int> packageSizes, juce::int64 dateAdded = 0);

    /** Publishes the products and shows the signed-in layout through the view controller. */
    SoundBankView& showLayout (std::vector<UserProduct> products);
    SoundBankView* layout ();
    ProductTable& table () { return layout ()->productTable; }
    ProductTableComponents::Row& row (int index) { return *table ().table.rows.at ((size_t)index); }
    ProductTableComponents::Row* rowOf (long long productId);

    MainWindow::MainComponent& main () { return app->mainWindow->getMainComponent (); }
    ProductController& products () { return *app->productController; }
    ViewController& viewController ();
    class MessageOverlay* message ();
    /** The popup's entry buttons, or none. */
    std::vector<juce::TextButton*> popupEntries ();
    /** The downloader's log file as it stands. */
    juce::String logText () const;

    std::unique_ptr<App> app;
    DesktopDouble desktop;
    juce::File home, soundbankFolder;
    juce::String previousHome;
};
} // namespace kestrova::test
