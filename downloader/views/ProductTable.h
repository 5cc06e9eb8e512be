#pragma once

#include "downloader/core/ControllerListeners.h"
#include "downloader/views/ColouredBox.h"
#include "downloader/views/DownloadProgressLabel.h"
#include "downloader/views/PopupWindow.h"
#include "downloader/views/ProductButtons.h"
#include "downloader/views/ProductRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class App;

namespace ProductTableComponents
{
/** The rows, stacked 100 px high with 1 px above and below each. Owns them; paints nothing. */
class Table : public juce::Component
{
public:
    ~Table () override;
    void resized () override;
    /** Deletes the rows from the last to the first. */
    void deleteRows ();

    std::vector<std::unique_ptr<Row>> rows;
};

/** The table's scrolling area; tells its owner whenever the visible part moves. */
class TableViewport : public juce::Viewport
{
public:
    void paint (juce::Graphics& g) override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    std::function<void ()> onVisibleAreaChanged;
};

/** Column titles over the rows and the sort controls "A-Z" and "Most Recent", exactly one of
    which is on: the one of the current sort mode. Follows productsUpdated for that. */
class Header : public juce::Component, public ProductControllerListener
{
public:
    explicit Header (App& application);
    ~Header () override;

    void resized () override;
    void productsUpdated () override;

    /** Sets the sort mode, re-sorts the product list and tells every product listener. */
    void sort (int mode);

    App& application;
    juce::Label sortLabel;
    std::unique_ptr<ButtonWithCustomFontSize> nameSortButton;
    std::unique_ptr<ButtonWithCustomFontSize> recentSortButton;
    juce::Label productLabel, sizeLabel, statusLabel;
};

/** The download summary and "Download All"; ends with a separator and an empty strip as wide
    as the table's scroll bar while one shows. */
class Footer : public juce::Component
{
public:
    explicit Footer (App& application);

    void paint (juce::Graphics& g) override;
    void resized () override;

    App& application;
    std::unique_ptr<DownloadProgressLabel> summaryLabel;
    juce::TextButton downloadAllButton{"Download All"};
    ColouredBox separator{juce::Colour (0xff191919)};
    ColouredBox scrollBarSeparator{juce::Colour (0xff191919)};
    int scrollBarInset = 0;
};
} // namespace ProductTableComponents

/** The signed-in user's products: column header with sort controls, a vertically scrolling
    list of rows and a footer with the download summary and "Download All". It listens to
    nothing itself; its owner calls updateRows with the product list whenever it changes.
    A row's actions button opens the actions popup ("Go to Store Page", "Uninstall"), whose
    entries act on the id and shop link copied when it opened, so a rebuild under an open
    popup is harmless. Any scrolling closes the popup.

    Lifecycle: part of the signed-in layout (SoundBankView); no rows until updateRows.
    Threads: message thread only. */
class ProductTable : public juce::Component
{
public:
    static constexpr int scrollBarThickness = 15;

    explicit ProductTable (App& application);
    ~ProductTable () override;

    void updateRows (const std::vector<UserProduct>& products);
    void showActionsPopup (const UserProduct& product, juce::Component& anchor);
    void resized () override;

    App& application;
    ProductTableComponents::Header header;
    ProductTableComponents::Table table;
    ProductTableComponents::Footer footer;
    std::unique_ptr<PopupWindow> popup;
    ProductTableComponents::TableViewport viewport;

private:
    void closePopup ();
};
