/*
 * Builds one row of the product table with its status display, which shows a download's state and
 * offers the control that fits it. A row keeps its own copy of the product, while the status
 * display keeps the id and asks the product controller for the status on each change. Reports
 * enter through productStatusChanged, which sets texts, visibility and timer before it lays out
 * again, and through productDownloadProgress, which stores numbers for display. Clicks on
 * download, resume and import go to the product controller, pause and download-now to the download
 * controller.
 */
#include "downloader/views/ProductRow.h"

#include "downloader/core/App.h"
#include "downloader/core/ProductLookups.h"
#include "downloader/views/ProductTable.h"

#include <iomanip>
#include <sstream>

namespace ProductTableComponents
{
namespace
{
juce::SpinLock defaultImageLock;
// A weak pointer keeps nothing alive: the rows own the picture, which is freed with the last of
// them and drawn again for the next.
std::weak_ptr<Row::DefaultImage> liveDefaultImage;

// Growth 0 keeps an item at the size its caller sets, and shrink 1 lets it give way when space is
// short. Callers that want a share of the free space override this with a second withFlex.
juce::FlexItem fixedItem ()
{
    return juce::FlexItem ().withFlex (0.0f, 1.0f, 0.0f);
}
juce::FlexItem fixedItem (juce::Component& component)
{
    return juce::FlexItem (component).withFlex (0.0f, 1.0f, 0.0f);
}

/** The product's package ids in package order, or none (with the warning) when the id is not
    in the product list. */
std::optional<std::vector<long long>> packageIdsOf (App& application, long long productId)
{
    const auto product = findProductById (application.products, productId);
    if (!product)
    {
        juce::Logger::writeToLog ("[ProductController] WARNING: no product with ID " +
                                  juce::String (productId));
        return std::nullopt;
    }
    // A known product without packages gives an empty list, which differs from no value:
    // pauseDownloads still signals the thread for the first but returns early for the second.
    std::vector<long long> ids;
    for (const auto& package : product->soundBankPackages)
        ids.push_back (package.id);
    return ids;
}
} // namespace

//==============================================================================
Row::DefaultImage::DefaultImage () : image (juce::Image::ARGB, 100, 100, true)
{
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffff0000));
    g.drawLine (0.0f, 0.0f, 100.0f, 100.0f, 5.0f);
    g.drawLine (100.0f, 0.0f, 0.0f, 100.0f, 5.0f);
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (0, 0, 100, 100, 1);
}

std::shared_ptr<Row::DefaultImage> Row::DefaultImage::get ()
{
    const juce::SpinLock::ScopedLockType guard (defaultImageLock);
    auto image = liveDefaultImage.lock ();
    if (image == nullptr)
    {
        image = std::make_shared<DefaultImage> ();
        liveDefaultImage = image;
    }
    return image;
}

//==============================================================================
Row::Row (UserProduct productCopy, App& application, ProductTable& table)
    : product (std::move (productCopy)), defaultImage (DefaultImage::get ()),
      statusDisplay (product.productId, application)
{
    // product is declared before statusDisplay, so its id was already in place when the status
    // display was built. The placeholder is held even by rows with a picture of their own.
    image.setImage (product.image.isValid () ? product.image : defaultImage->image);
    addAndMakeVisible (image);

    nameLabel.setText (product.productName, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (nameLabel);

    actionsButton = std::make_unique<ThreeDottedButton> ();
    actionsButton->onClick = [this, &table] { table.showActionsPopup (product, *actionsButton); };
    addAndMakeVisible (*actionsButton);

    sizeLabel.setText (sizeText (product), juce::dontSendNotification);
    sizeLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (sizeLabel);

    addAndMakeVisible (statusDisplay);
}

juce::String Row::sizeText (const UserProduct& product)
{
    long long total = 0;
    for (const auto& package : product.soundBankPackages)
        total += package.sizeMb;

    // The number is written three ways and the texts are compared. A default stream prints up to
    // six significant digits without trailing zeros: 1500 MB gives "1.5" against "1.500" and stays
    // "1.5", while 1234 MB gives "1.234" both times and becomes "1.23".
    std::ostringstream plain, threeDecimals, twoDecimals;
    const char* unit;
    if (total >= 1000)
    {
        const float value = (float)total / 1000.0f;
        plain << value;
        threeDecimals << std::fixed << std::setprecision (3) << value;
        twoDecimals << std::fixed << std::setprecision (2) << value;
        unit = " GB";
    }
    else
    {
        // A whole number never equals its three-decimal text ("850" against "850.000"), so MB
        // values stay as they are; a product without packages shows "0 MB".
        plain << total;
        threeDecimals << std::fixed << std::setprecision (3) << (double)total;
        twoDecimals << std::fixed << std::setprecision (2) << (double)total;
        unit = " MB";
    }
    // A value that needs all three decimals is shown with two.
    const auto number = plain.str () == threeDecimals.str () ? twoDecimals.str () : plain.str ();
    return juce::String (number) + unit;
}

void Row::resized ()
{
    // The item that wraps an inner FlexBox only refers to it, so this box must live until
    // performLayout has run. Its margin of 5 px is at the bottom, which puts the centred button
    // 2.5 px above the row's middle.
    juce::FlexBox actions;
    actions.items.add (fixedItem (*actionsButton)
                           .withWidth (30.0f)
                           .withHeight (30.0f)
                           .withAlignSelf (juce::FlexItem::AlignSelf::center));

    juce::FlexBox box;
    // The fixed widths add up to 250 px (10 + 100 + 40 + 100) and name and status split the rest 1
    // to 2: a row of 850 px gives them 200 and 400. Header::resized repeats these columns, so a
    // change here needs the same change there.
    box.items.add (fixedItem ().withWidth (10.0f));
    box.items.add (fixedItem (image).withMinWidth (100.0f).withMinHeight (100.0f));
    box.items.add (fixedItem (nameLabel).withFlex (1.0f, 1.0f, 0.0f));
    box.items.add (juce::FlexItem (actions)
                       .withFlex (0.0f, 1.0f, 0.0f)
                       .withWidth (40.0f)
                       .withMargin ({0.0f, 0.0f, 5.0f, 0.0f}));
    box.items.add (fixedItem (sizeLabel).withWidth (100.0f));
    box.items.add (fixedItem (statusDisplay).withFlex (2.0f, 1.0f, 0.0f));
    box.performLayout (getLocalBounds ());
}

//==============================================================================
Row::StatusDisplay::StatusDisplay (long long id, App& app) : productId (id), application (app)
{
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);

    downloadButton = std::make_unique<RoundedEdgesButton> ("Download");
    downloadButton->onClick = [this]
    {
        if (application.productController != nullptr)
            application.productController->downloadSoundBanksForProduct (productId);
    };
    addChildComponent (*downloadButton);

    progressBar = std::make_unique<OutlinedLinearProgressBar> (progress);
    addChildComponent (*progressBar);

    speedLabel.setFont (12.0f);
    speedLabel.setJustificationType (juce::Justification::centredTop);
    addChildComponent (speedLabel);

    pauseButton = std::make_unique<PauseDownloadButton> ();
    pauseButton->onClick = [this] { pauseDownloads (); };
    addChildComponent (*pauseButton);
    downloadNowButton = std::make_unique<ForceDownloadButton> ();
    downloadNowButton->onClick = [this] { downloadNow (); };
    addChildComponent (*downloadNowButton);
    resumeButton = std::make_unique<ResumeDownloadButton> ();
    resumeButton->onClick = [this]
    {
        if (application.productController != nullptr)
            application.productController->downloadSoundBanksForProduct (productId);
    };
    addChildComponent (*resumeButton);

    importButton = std::make_unique<RoundedEdgesButton> ("Import");
    importButton->onClick = [this]
    {
        if (application.productController != nullptr)
            application.productController->importSoundBanksForProduct (productId);
    };
    addChildComponent (*importButton);

    if (application.productController != nullptr)
        application.productController->addListener (this);
    // Fetches the first status without waiting for a report. It has to come last, because it
    // dereferences the buttons and the progress bar.
    productStatusChanged (productId);
}

Row::StatusDisplay::~StatusDisplay ()
{
    // Unsubscribing comes first, because a report arriving after the resets would meet null
    // buttons.
    if (application.productController != nullptr)
        application.productController->removeListener (this);
    importButton.reset ();
    resumeButton.reset ();
    downloadNowButton.reset ();
    pauseButton.reset ();
    progressBar.reset ();
    downloadButton.reset ();
    stopTimer ();
}

juce::String Row::StatusDisplay::textForStatus (int status)
{
    switch (status)
    {
    case 0:
        return "Missing";
    case 1:
        return "Paused";
    case 2:
    case 3:
    case 4:
        return "Downloading";
    case 5:
        return "Not Imported";
    case 7:
        return "Installed";
    // A status without a case, 6 for example, gives an empty label, and colourForStatus gives it
    // the same orange as 1 to 5.
    default:
        return {};
    }
}

juce::Colour Row::StatusDisplay::colourForStatus (int status)
{
    if (status == 0)
        return juce::Colour (0xffdf1379);
    if (status == 7)
        return juce::Colour (0xff2bf02d);
    return juce::Colour (0xffff5c00);
}

void Row::StatusDisplay::productStatusChanged (long long id)
{
    if (id != productId)
        return;
    // The report carries only the id, so the status is asked for here. Without a controller the
    // product counts as missing.
    status = application.productController != nullptr
                 ? application.productController->getProductStatus (productId)
                 : 0;

    statusLabel.setText (textForStatus (status), juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, colourForStatus (status));

    downloadButton->setVisible (status == 0);
    progressBar->setVisible (status >= 1 && status <= 4);
    resumeButton->setVisible (status == 1);
    downloadNowButton->setVisible (status == 2);
    speedLabel.setVisible (status == 3);
    pauseButton->setVisible (status == 3);
    importButton->setVisible (status == 5);

    if (status == 2)
        progressBar->setButtonText ("In Queue");
    else if (status == 4)
        progressBar->setButtonText ("Importing...");
    // Written at once, or the bar would keep an earlier text such as "In Queue" until the first
    // tick; with status 1 no tick would come at all.
    if (status == 1 || status == 3)
        updateProgressTexts ();

    if (status == 3)
        startTimer (200);
    else
        stopTimer ();
    // The layout depends on which controls are visible, and JUCE calls resized by itself only when
    // the size changes.
    resized ();
}

void Row::StatusDisplay::productDownloadProgress (long long id, float newProgress,
                                                  float newSpeed, bool isExtracting)
{
    if (id != productId)
        return;
    // While status 3 is shown the numbers are only stored, and the timer displays them five times
    // a second however often reports arrive. With status 1 the timer is stopped, so the texts are
    // written directly.
    progress = newProgress;
    speed = newSpeed;
    extracting = isExtracting;
    if (status == 1)
        updateProgressTexts ();
}

void Row::StatusDisplay::timerCallback ()
{
    updateProgressTexts ();
}

void Row::StatusDisplay::updateProgressTexts ()
{
    // progress is a fraction: 0.4567 becomes "45.7%".
    auto text = juce::String (progress * 100.0f, 1) + "%";
    if (extracting)
        text += " (Extracting...)";
    // setButtonText repaints only when the text differs.
    progressBar->setButtonText (text);
    speedLabel.setText (juce::String (speed, 2) + " MBit/s", juce::dontSendNotification);
}

void Row::StatusDisplay::pauseDownloads ()
{
    juce::Logger::writeToLog ("[ProductController] stopping downloads for product (id: " +
                              juce::String (productId) + ")");
    const auto ids = packageIdsOf (application, productId);
    if (!ids)
        return;
    auto& downloads = *application.downloadController;
    // Held over all removals and the stop signal, so a thread that takes queueLock cannot find the
    // product only partly removed.
    const juce::ScopedLock guard (downloads.queueLock);
    for (const auto id : *ids)
        downloads.removeFromQueue (id);
    // This sets the thread's exit flag and does not wait for it to end, so the message thread is
    // not held up.
    downloads.thread.signalThreadShouldExit ();
}

void Row::StatusDisplay::downloadNow ()
{
    const auto ids = packageIdsOf (application, productId);
    if (!ids)
        return;
    auto& downloads = *application.downloadController;
    // Collects the packages in package order and leaves out those in other states. If none is
    // waiting, queueDownloads gets an empty list.
    std::vector<long long> waiting;
    for (const auto id : *ids)
    {
        const auto state = downloads.getDownloadState (id);
        if (state == DownloadController::None || state == DownloadController::Queued ||
            state == DownloadController::Paused)
            waiting.push_back (id);
    }
    downloads.queueDownloads (waiting);
}

void Row::StatusDisplay::resized ()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    // The empty 30 px item balances the speed label below the bar and so keeps the bar in the
    // middle: at a height of 100 px the outer spacers get 10 px each and the bar runs from 40 to
    // 60.
    column.items.add (fixedItem ().withFlex (1.0f, 1.0f, 0.0f));
    column.items.add (fixedItem ().withHeight (30.0f));
    column.items.add (fixedItem (*progressBar).withHeight (20.0f));
    column.items.add (fixedItem (speedLabel).withHeight (30.0f));
    column.items.add (fixedItem ().withFlex (1.0f, 1.0f, 0.0f));

    juce::FlexBox buttonColumn;
    buttonColumn.flexDirection = juce::FlexBox::Direction::column;
    buttonColumn.items.add (fixedItem ().withFlex (1.0f, 1.0f, 0.0f));
    buttonColumn.items.add (fixedItem (*pauseButton).withHeight (25.0f));
    buttonColumn.items.add (fixedItem ().withFlex (1.0f, 1.0f, 0.0f));

    juce::FlexBox progressBox;
    progressBox.items.add (juce::FlexItem (column).withFlex (1.0f, 1.0f, 0.0f));
    progressBox.items.add (fixedItem ().withWidth (3.0f));
    progressBox.items.add (juce::FlexItem (buttonColumn).withFlex (0.0f, 1.0f, 0.0f).withWidth (25.0f));

    const auto centredBox = [] (juce::Component& button)
    {
        juce::FlexBox box;
        box.items.add (fixedItem ().withFlex (1.0f, 1.0f, 0.0f));
        box.items.add (fixedItem (button)
                           .withWidth (100.0f)
                           .withHeight (20.0f)
                           .withAlignSelf (juce::FlexItem::AlignSelf::center));
        box.items.add (fixedItem ().withFlex (1.0f, 1.0f, 0.0f));
        return box;
    };
    // Both boxes need names, since the items below only refer to them until performLayout has run.
    auto downloadBox = centredBox (*downloadButton);
    auto importBox = centredBox (*importButton);

    juce::FlexBox main;
    main.items.add (fixedItem (statusLabel).withFlex (1.0f, 1.0f, 0.0f));
    // Beside a visible control the status text gets a quarter of the width, 100 of 400 px for
    // example, and otherwise all of it. The pause button is placed only through this branch; the
    // bar shows for status 1 to 4, which covers each status that shows one of the small buttons.
    if (progressBar->isVisible ())
        main.items.add (juce::FlexItem (progressBox).withFlex (3.0f, 1.0f, 0.0f));
    if (downloadButton->isVisible ())
        main.items.add (juce::FlexItem (downloadBox).withFlex (3.0f, 1.0f, 0.0f));
    if (importButton->isVisible ())
        main.items.add (juce::FlexItem (importBox).withFlex (3.0f, 1.0f, 0.0f));
    main.performLayout (getLocalBounds ());

    // The three small buttons share one place; at most one of them shows.
    downloadNowButton->setBounds (pauseButton->getBounds ());
    resumeButton->setBounds (pauseButton->getBounds ());
}
} // namespace ProductTableComponents
