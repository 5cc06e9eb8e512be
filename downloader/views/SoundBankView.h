#pragma once

#include "downloader/core/ControllerListeners.h"
#include "downloader/views/ColouredBox.h"
#include "downloader/views/CustomLabel.h"
#include "downloader/views/ProductTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

class App;

/** The signed-in layout: a 36-px bar naming the soundbank folder with the free space on its
    volume ("Soundbank Folder: <path> (<free> available) ") and "Change Folder", above the
    product table. The folder line is refreshed every 10 s, when the folder changes and after
    a successful uninstall; the table's rows are rebuilt at every productsUpdated.

    Lifecycle: made by the view controller at the first product list of a login, owned by the
    main component as its content until the content is replaced (logout). A product and folder
    controller listener for its whole life.
    Threads: message thread only. */
class SoundBankView : public juce::Component,
                      public juce::Timer,
                      public SoundbankFolderControllerListener,
                      public ProductControllerListener
{
public:
    static constexpr int refreshIntervalMs = 10000;

    explicit SoundBankView (App& application);
    ~SoundBankView () override;

    void paint (juce::Graphics& g) override;
    void resized () override;
    void timerCallback () override;
    void soundbankFolderChanged () override;
    void productsUpdated () override;
    void uninstallFinished (long long productId, juce::String error) override;

    /** Sets the folder line from the current folder and its volume's free space. */
    void updateFolderLabel ();
    /** The folder line for a folder with that many bytes free. */
    static juce::String folderLine (const juce::File& folder, juce::int64 freeBytes);

    /** What "Change Folder" runs: the folder chooser, then the move to the chosen folder. */
    void changeFolder ();

    App& application;
    CustomLabel folderLabel;
    juce::TextButton changeButton{"Change Folder"};
    ProductTable productTable;
    ColouredBox separator{juce::Colour (0xff191919)};

private:
    /** Hands the chosen folder to the soundbank folder controller's move, which decides what
        follows (refusals, confirmation, the move itself) and reports through its listeners. */
    void moveSoundbanks (const juce::File& folder);
};
