/*
 * Shows a product list as header, scrolling rows and footer, and opens the actions popup for a
 * row. updateRows replaces the rows and then calls ProductTable::resized, which lays out the outer
 * parts, sizes the row container from the viewport, narrows the header to match and tells the
 * footer how much room the scroll bar needs. Sorting does not touch the rows directly: the header
 * stores the mode, has the product controller sort and sends a notification. Some resized calls
 * are made by hand, because JUCE makes them only when a component's size changes.
 */
#include "downloader/views/ProductTable.h"

#include "downloader/core/App.h"
#include "downloader/views/MainWindow.h"

namespace ProductTableComponents
{
namespace
{
juce::FlexItem tableItem ()
{
    return juce::FlexItem ().withFlex (0.0f, 1.0f, 0.0f);
}
juce::FlexItem tableItem (juce::Component& component)
{
    return juce::FlexItem (component).withFlex (0.0f, 1.0f, 0.0f);
}
} // namespace

//==============================================================================
Table::~Table ()
{
    deleteRows ();
}

void Table::deleteRows ()
{
    // Clearing the vector would not guarantee an order, so the rows are taken from the back one by
    // one. Each unsubscribes its status display as it goes.
    while (!rows.empty ())
        rows.pop_back ();
}

void Table::resized ()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    for (auto& row : rows)
        box.items.add (tableItem (*row).withHeight (100.0f).withMargin ({1.0f, 0.0f, 1.0f, 0.0f}));
    box.performLayout (getLocalBounds ());
}

//==============================================================================
void TableViewport::paint (juce::Graphics& g)
{
    // Table paints nothing itself, so this colour shows in the gaps between the rows and below the
    // last one.
    g.fillAll (juce::Colour (0xff191919));
}

void TableViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    // The callback is empty until the ProductTable constructor sets it and again once the
    // destructor clears it; calling an empty std::function throws.
    if (onVisibleAreaChanged)
        onVisibleAreaChanged ();
}

//==============================================================================
Header::Header (App& app) : application (app)
{
    sortLabel.setText ("Sort by:", juce::dontSendNotification);
    sortLabel.setJustificationType (juce::Justification::left);
    sortLabel.setFont (12.0f);
    // Scale 1 forbids squeezing the text and the zero border adds no inset, so the width measured
    // in resized is enough.
    sortLabel.setMinimumHorizontalScale (1.0f);
    sortLabel.setBorderSize ({0, 0, 0, 0});

    nameSortButton = std::make_unique<ButtonWithCustomFontSize> ("A-Z", 12.0f);
    recentSortButton = std::make_unique<ButtonWithCustomFontSize> ("Most Recent", 12.0f);
    for (auto* button : {nameSortButton.get (), recentSortButton.get ()})
    {
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff5c00));
        // A click flips the button before onClick runs, so clicking the active one would switch it
        // off. The notification sent by sort leads back to productsUpdated, which sets both
        // buttons from the mode again.
        button->setClickingTogglesState (true);
    }
    nameSortButton->onClick = [this] { sort (byName); };
    recentSortButton->onClick = [this] { sort (byDateAdded); };

    for (auto [label, text] : {std::pair<juce::Label*, const char*> {&productLabel, "Product"},
                               {&sizeLabel, "Size"},
                               {&statusLabel, "Status"}})
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        label->setFont (12.0f);
        // The product title's column starts under the sort buttons; clicks must reach them.
        label->setInterceptsMouseClicks (false, false);
    }

    for (juce::Component* child :
         std::initializer_list<juce::Component*> {&sortLabel, nameSortButton.get (),
                                                  recentSortButton.get (), &productLabel,
                                                  &sizeLabel, &statusLabel})
        addAndMakeVisible (child);

    if (application.productController != nullptr)
        application.productController->addListener (this);
    productsUpdated ();
}

Header::~Header ()
{
    if (application.productController != nullptr)
        application.productController->removeListener (this);
}

void Header::productsUpdated ()
{
    // With a notification, a changed state would count as a click and run sort from inside the
    // update.
    nameSortButton->setToggleState (application.productSortMode == byName,
                                    juce::dontSendNotification);
    recentSortButton->setToggleState (application.productSortMode == byDateAdded,
                                      juce::dontSendNotification);
}

void Header::sort (int mode)
{
    // Stored first, because sortProducts takes no argument. Listeners are told last, so that they
    // find the list in its new order.
    application.productSortMode = mode;
    if (auto* controller = application.productController)
    {
        controller->sortProducts ();
        controller->notifyProductsUpdated ();
    }
}

void Header::resized ()
{
    const float textWidth = (float)sortLabel.getFont ().getStringWidth (sortLabel.getText ());

    juce::FlexBox columns;
    // The same columns as in Row::resized, with empty items for the image and the actions button.
    // Titles stay over their columns because ProductTable::resized gives header and rows one
    // width.
    columns.items.add (tableItem ().withWidth (10.0f));
    columns.items.add (tableItem ().withMinWidth (100.0f));
    columns.items.add (tableItem (productLabel).withFlex (1.0f, 1.0f, 0.0f));
    columns.items.add (tableItem ().withWidth (40.0f));
    columns.items.add (tableItem (sizeLabel).withWidth (100.0f));
    columns.items.add (tableItem (statusLabel).withFlex (2.0f, 1.0f, 0.0f));
    columns.performLayout (getLocalBounds ());

    // Item 1 is the image column, so the index depends on the order above, and its bounds are
    // valid only after performLayout. The sort controls start there but may run past its 100 px: a
    // text of 40 px gives 42 + 30 + 60 = 132 px.
    const auto& imageItem = columns.items.getReference (1).currentBounds;
    juce::FlexBox sortBox;
    sortBox.items.add (tableItem (sortLabel).withWidth (textWidth + 2.0f));
    sortBox.items.add (tableItem (*nameSortButton).withWidth (30.0f));
    sortBox.items.add (tableItem (*recentSortButton).withWidth (60.0f));
    sortBox.performLayout (juce::Rectangle<float> (imageItem.getX (), imageItem.getY (),
                                                   std::max (0.0f, (float)getWidth ()),
                                                   imageItem.getHeight ()));
}

//==============================================================================
Footer::Footer (App& app)
    : application (app), summaryLabel (std::make_unique<DownloadProgressLabel> (app))
{
    downloadAllButton.onClick = [this]
    {
        if (application.productController != nullptr)
            application.productController->downloadSoundBanksForAllProducts ();
    };
    addAndMakeVisible (*summaryLabel);
    addAndMakeVisible (downloadAllButton);
    addAndMakeVisible (separator);
    addChildComponent (scrollBarSeparator);
}

void Footer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff292a2b));
}

void Footer::resized ()
{
    // ProductTable::resized sets scrollBarInset before it calls this. At a width of 900 px the
    // summary gets 747 px without an inset and 729 px with one of 15, as separator and strip take
    // 18.
    scrollBarSeparator.setVisible (scrollBarInset > 0);
    juce::FlexBox box;
    box.items.add (tableItem (*summaryLabel).withFlex (1.0f, 1.0f, 0.0f));
    box.items.add (tableItem (separator).withWidth (3.0f));
    box.items.add (tableItem (downloadAllButton).withWidth (150.0f));
    if (scrollBarInset > 0)
    {
        box.items.add (tableItem (scrollBarSeparator).withWidth (3.0f));
        box.items.add (tableItem ().withWidth ((float)scrollBarInset));
    }
    box.performLayout (getLocalBounds ());
}
} // namespace ProductTableComponents

//==============================================================================
ProductTable::ProductTable (App& app)
    : application (app), header (app), footer (app)
{
    addAndMakeVisible (header);
    addAndMakeVisible (footer);
    // Passing false leaves ownership here: table is a member and the viewport must not delete it.
    viewport.setViewedComponent (&table, false);
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.onVisibleAreaChanged = [this] { closePopup (); };
    addAndMakeVisible (viewport);
}

ProductTable::~ProductTable ()
{
    // Detaching the table can change the visible area, so the callback goes first; otherwise
    // closePopup could run during destruction.
    viewport.onVisibleAreaChanged = nullptr;
    viewport.setViewedComponent (nullptr, false);
}

void ProductTable::closePopup ()
{
    if (auto* main = findParentComponentOfClass<MainWindow::MainComponent> ())
        main->dismissPopup ();
}

void ProductTable::updateRows (const std::vector<UserProduct>& products)
{
    table.deleteRows ();
    for (const auto& product : products)
        table.rows.push_back (
            std::make_unique<ProductTableComponents::Row> (product, application, *this));
    for (auto& row : table.rows)
        table.addAndMakeVisible (*row);
    resized ();
}

void ProductTable::resized ()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.items.add (juce::FlexItem (header).withFlex (0.0f, 1.0f, 0.0f).withHeight (35.0f));
    box.items.add (juce::FlexItem ().withFlex (0.0f, 1.0f, 0.0f).withHeight (2.0f));
    box.items.add (juce::FlexItem (viewport).withFlex (1.0f, 1.0f, 0.0f));
    box.items.add (juce::FlexItem (footer).withFlex (0.0f, 1.0f, 0.0f).withHeight (35.0f));
    box.performLayout (getLocalBounds ());

    // Rows and header are a scroll bar's width narrower than the visible area, whether or not
    // the scroll bar shows, so the columns never move.
    const int width = std::max (viewport.getMaximumVisibleWidth () - scrollBarThickness, 0);
    // Three rows give 102 * 3 - 2 = 304 px. Without rows the formula yields -2, which max turns
    // into 0.
    table.setBounds (0, 0, width, std::max (102 * (int)table.rows.size () - 2, 0));
    // setBounds lays out the rows only if the size changes. After a rebuild with the same number
    // of rows it does not, and the new rows would stay without bounds.
    table.resized ();
    header.setSize (width, header.getHeight ());

    // A scrolled table has a negative y, and one that is too long ends below the viewport. At a
    // viewport height of 400 px three rows (304 px) fit, while five (508 px) make the footer
    // reserve 15 px.
    const bool fits = table.getY () >= 0 && table.getBottom () <= viewport.getHeight ();
    footer.scrollBarInset = fits ? 0 : scrollBarThickness;
    footer.resized ();
}

void ProductTable::showActionsPopup (const UserProduct& product, juce::Component& anchor)
{
    auto* main = findParentComponentOfClass<MainWindow::MainComponent> ();
    auto* window = findParentComponentOfClass<MainWindow> ();
    if (main == nullptr || window == nullptr)
        return;

    // The entries keep their own copies: the row that opened the popup may be rebuilt away
    // while it is open.
    const auto productId = product.productId;
    const auto shopLink = product.shopLink;
    auto& app = application;
    const juce::Component::SafePointer<MainWindow::MainComponent> safeMain (main);
    // The action is copied into the posted message, so it outlives the button, and it runs before
    // the popup closes. safeMain turns null if the main component is deleted in between.
    const auto closeAfter = [safeMain] (std::function<void ()> action)
    {
        return [safeMain, action]
        {
            // The popup owns the button that runs this; act and close from a posted message.
            juce::MessageManager::callAsync (
                [safeMain, action]
                {
                    action ();
                    if (auto* m = safeMain.getComponent ())
                        m->dismissPopup ();
                });
        };
    };

    auto storeEntry = std::make_unique<juce::TextButton> ("Go to Store Page");
    storeEntry->onClick = closeAfter ([window = juce::Component::SafePointer<MainWindow> (window), shopLink]
                                      {
                                          if (auto* w = window.getComponent ())
                                              openWebPage (w->services, shopLink);
                                      });
    auto uninstallEntry = std::make_unique<juce::TextButton> ("Uninstall");
    // Read once as the popup opens; the entry does not follow later status changes while it is
    // shown.
    const int status = app.productController != nullptr
                           ? app.productController->getProductStatus (productId)
                           : 0;
    uninstallEntry->setEnabled (status == NotImported || status == Installed);
    uninstallEntry->onClick = closeAfter ([&app, productId]
                                          {
                                              if (app.productController != nullptr)
                                                  app.productController
                                                      ->uninstallSoundBanksForProduct (productId);
                                          });

    // The 2 given to heightForEntries is the number of addItem calls and has to change with them.
    popup = std::make_unique<PopupWindow> ();
    popup->addItem (std::move (storeEntry));
    popup->addItem (std::move (uninstallEntry));
    main->showPopup (std::move (popup), 150, PopupWindow::heightForEntries (2), anchor);
}
