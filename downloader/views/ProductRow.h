#pragma once

#include "downloader/core/ControllerListeners.h"
#include "downloader/views/ProductButtons.h"
#include "downloader/webclient/UserProduct.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class App;
class ProductTable;

namespace ProductTableComponents
{
/** One product of the product table: image (or the shared red-crossed placeholder), name, the
    actions button that opens the table's actions popup, total download size and the status
    display. The row keeps its own copy of the product as it was when the table was rebuilt;
    later changes to the product show only after the next rebuild.

    Lifecycle: made by ProductTable::updateRows, deleted by the next rebuild or the table.
    Threads: message thread only. */
class Row : public juce::Component
{
public:
    /** The placeholder for products without an image: a 100 × 100 picture with two red
        diagonals and a grey frame. One instance is shared by all rows alive at a time. */
    class DefaultImage
    {
    public:
        DefaultImage ();

        /** The live instance, or a new one when no row holds one. */
        static std::shared_ptr<DefaultImage> get ();

        juce::Image image;
    };

    /** Shows the product's status with the one control that fits it, the progress bar and the
        transfer speed while a download runs, and follows the product controller's reports
        for its product (others are ignored).

            0 "Missing"       download button
            1 "Paused"        bar with the percentage, resume button
            2 "Downloading"   bar "In Queue", download-now button
            3 "Downloading"   bar with the percentage, speed, pause button; 200 ms refresh
            4 "Downloading"   bar "Importing..."
            5 "Not Imported"  import button
            7 "Installed"     nothing

        Lifecycle: part of its row. Threads: message thread only. */
    class StatusDisplay : public juce::Component,
                          public juce::Timer,
                          public ProductControllerListener
    {
    public:
        StatusDisplay (long long productId, App& application);
        ~StatusDisplay () override;

        void resized () override;
        void timerCallback () override;
        void productDownloadProgress (long long productId, float progress, float speed,
                                     bool extracting) override;
        void productStatusChanged (long long productId) override;

        /** Writes the bar's percentage and the speed from the stored values. */
        void updateProgressTexts ();

        /** Removes the product's packages from the download queue and ends the download
            thread (which cancels the running transfer). */
        void pauseDownloads ();
        /** Moves the product's waiting packages to the head of the download queue. */
        void downloadNow ();

        static juce::String textForStatus (int status);
        static juce::Colour colourForStatus (int status);

        const long long productId;
        App& application;
        int status = 0;
        juce::Label statusLabel;
        float progress = 0.0f;
        float speed = 0.0f;
        bool extracting = false;
        std::unique_ptr<RoundedEdgesButton> downloadButton;
        std::unique_ptr<OutlinedLinearProgressBar> progressBar;
        juce::Label speedLabel;
        std::unique_ptr<PauseDownloadButton> pauseButton;
        std::unique_ptr<ForceDownloadButton> downloadNowButton;
        std::unique_ptr<ResumeDownloadButton> resumeButton;
        std::unique_ptr<RoundedEdgesButton> importButton;
    };

    Row (UserProduct product, App& application, ProductTable& table);

    void resized () override;

    /** The size column's text: the packages' total in MB, or in GB from 1000 MB on ("850 MB",
        "1 GB", "1.5 GB", "1.23 GB", "1.00 GB"). */
    static juce::String sizeText (const UserProduct& product);

    const UserProduct product;
    std::shared_ptr<DefaultImage> defaultImage;
    juce::ImageComponent image;
    juce::Label nameLabel;
    std::unique_ptr<ThreeDottedButton> actionsButton;
    juce::Label sizeLabel;
    StatusDisplay statusDisplay;
};
} // namespace ProductTableComponents
