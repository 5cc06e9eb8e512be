/*
 * Keeps a formatted summary of outstanding downloads and repaints it whenever the product
 * controller reports something. Each progress report rebuilds the text from the application's
 * product list and the controller's statuses, so no running totals are kept between reports.
 * Status and list changes empty it.
 */
#include "downloader/views/DownloadProgressLabel.h"

#include "downloader/core/App.h"

DownloadProgressLabel::DownloadProgressLabel (App& app) : application (app)
{
    text.setLineSpacing (0.0f);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setReadingDirection (juce::AttributedString::natural);
    if (application.productController != nullptr)
        application.productController->addListener (this);
}

DownloadProgressLabel::~DownloadProgressLabel ()
{
    // Leaving the controller here keeps it from calling a destroyed label.
    if (application.productController != nullptr)
        application.productController->removeListener (this);
}

void DownloadProgressLabel::paint (juce::Graphics& g)
{
    text.draw (g, getLocalBounds ().toFloat ());
}

void DownloadProgressLabel::clear ()
{
    text.clear ();
    repaint ();
}

void DownloadProgressLabel::productsUpdated ()
{
    clear ();
}

void DownloadProgressLabel::productStatusChanged (long long)
{
    clear ();
}

void DownloadProgressLabel::productDownloadProgress (long long productId, float progress, float,
                                                     bool)
{
    // Emptied before the early returns below, so each of them repaints a blank label and not the
    // previous summary.
    text.clear ();
    if (application.products.empty () || application.productController == nullptr)
    {
        repaint ();
        return;
    }

    int count = 0;
    float remaining = 0.0f;
    for (const auto& product : application.products)
    {
        const int status = application.productController->getProductStatus (product.productId);
        float size = 0.0f;
        for (const auto& package : product.soundBankPackages)
            size += (float)package.sizeMb;
        // A product with status 3 counts only when this report is about it, because progress is
        // known for that product alone. With packages of 300 and 100 MB and progress 0.25, it adds
        // 300 MB.
        if (status == 3 && product.productId == productId)
        {
            ++count;
            remaining += size * (1.0f - progress);
        }
        else if (status == 2)
        {
            // Status 2 adds the full size, whichever product is reporting.
            ++count;
            remaining += size;
        }
    }
    if (count < 1)
    {
        repaint ();
        return;
    }

    const auto labelColour = findColour (juce::Label::textColourId);
    const juce::Font font;
    text.append ((count == 1 ? juce::String ("1 download") : juce::String (count) + " downloads") +
                     " queued, ",
                 font, labelColour);
    // The unit changes at 1000, not 1024: 999.5 reads "999.5 MB" and 1500 reads "1.5 GB".
    text.append (remaining >= 1000.0f ? juce::String (remaining / 1000.0f, 1) + " GB"
                                      : juce::String (remaining, 1) + " MB",
                 font, juce::Colour (0xffff5c00));
    text.append (" remaining", font, labelColour);
    text.setJustification (juce::Justification::centred);
    repaint ();
}
