#pragma once

#include "downloader/core/ControllerListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

class App;

/** The product table's one-line download summary: "<n> download(s) queued, " + the remaining
    size in the accent colour + " remaining", rebuilt at every progress report of any product
    and emptied by any status change or product list update until the next report.

    Lifecycle: made by the table's footer; a product controller listener for its whole life.
    Threads: message thread only. */
class DownloadProgressLabel : public juce::Component, public ProductControllerListener
{
public:
    explicit DownloadProgressLabel (App& application);
    ~DownloadProgressLabel () override;

    void paint (juce::Graphics& g) override;
    void productsUpdated () override;
    void productStatusChanged (long long productId) override;
    void productDownloadProgress (long long productId, float progress, float speed,
                                  bool extracting) override;

    App& application;
    juce::AttributedString text;

private:
    void clear ();
};
