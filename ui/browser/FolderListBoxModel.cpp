/*
 * Turns clicks, selection changes and drags in a browser column into pre-listening, menus and URL
 * lists, and marks the played row with a band behind it. selectedRowsChanged records playedRow and
 * raises suppressClick, which listBoxItemClicked lowers again, so the click that made a selection
 * does not also drop the selections further right. Both selectedRowsChanged and parameterChanged
 * end in updatePlayedSampleUnderlay, which works the band out afresh from playedRow and the
 * current pre-listen URL. When no host or URL parameter is found, the URL reads as empty and no
 * band is shown.
 */
#include "ui/browser/FolderListBoxModel.h"

#include "library/items/SoundbankSample.h"
#include "ui/browser/BrowserFolderContainer.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/foundation/toolkit/TextEditDialog.h"

namespace
{
const juce::Colour menuTextColour (0xffbfbbb0);
const juce::Colour menuAccentColour (0xffff5c00);

// The star entries use their star count, 1 to 5, as menu id and 6 clears the rating, so the tags
// id has to stay outside 1 to 6 for the range test in showRatingAndTagsMenu to tell them apart.
constexpr int tagsMenuId = 7;
constexpr int clearRatingMenuId = 6;

/** Each colour component multiplied by the factor and truncated. */
juce::Colour scaledComponents (juce::Colour colour, float factor)
{
    return juce::Colour ((juce::uint8) (colour.getRed () * factor),
                         (juce::uint8) (colour.getGreen () * factor),
                         (juce::uint8) (colour.getBlue () * factor), colour.getAlpha ());
}

void addColouredItem (juce::PopupMenu& menu, int id, const juce::String& text, juce::Colour colour)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.colour = colour;
    menu.addItem (std::move (item));
}
} // namespace

FolderListBoxModel::PlayedSampleEffectUnderlay::PlayedSampleEffectUnderlay (juce::ListBox& list)
    : listBox (list)
{
    // The gradient fades to zero alpha at its top and bottom, so the rows behind the band still
    // have to be painted.
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void FolderListBoxModel::PlayedSampleEffectUnderlay::paint (juce::Graphics& g)
{
    g.setGradientFill (gradient);
    g.fillAll ();
    // The bar reaches a fifth of the row height past the row above and below: a 22 pixel row gives
    // c = 4 and a bar 30 pixels high.
    const int c = (int)(rowArea.getHeight () * 0.2);
    g.setColour (juce::Colour (0xffb9b9a4));
    g.fillRect (rowArea.getX (), rowArea.getY () - c, juce::jmax (rowArea.getWidth (), 0),
                juce::jmax (rowArea.getHeight () + 2 * c, 0));
}

FolderListBoxModel::FolderListBoxModel (SonivoLibraryItem* item, FolderContainer& owner)
    : LibraryItemListBoxModel (item, owner)
{
    if (auto* host = container.getHost ())
        prelistenUrlParam = host->getControllable ().findParameter ("prelisten.sampleUrl");
    if (prelistenUrlParam != nullptr)
        prelistenUrlParam->addListener (this, false);
}

FolderListBoxModel::~FolderListBoxModel ()
{
    // Deleting the underlay also takes it out of the list's content, where it was added as a
    // child.
    underlay.reset ();
    if (prelistenUrlParam != nullptr)
        prelistenUrlParam->removeListener (this, false);
}

juce::String FolderListBoxModel::getPrelistenUrl () const
{
    return prelistenUrlParam != nullptr ? prelistenUrlParam->getValue ()->toString ()
                                        : juce::String ();
}

void FolderListBoxModel::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    updatePlayedSampleUnderlay ();
}

void FolderListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    auto item = getItemForRow (row);

    if (e.mods.isPopupMenu ())
    {
        if (item != nullptr)
        {
            const auto type = item->getItemType ();
            if (type == SonivoLibraryItem::soundbankSampleType)
                showRatingAndTagsMenu (*item);
            else if (type == SonivoLibraryItem::userbankType ||
                     type == SonivoLibraryItem::userbankFolderType ||
                     type == SonivoLibraryItem::userbankSampleType)
                showPopupMenu (row, e.mods);
        }
        // A popup click ends here, so the flag a selection change may have raised is lowered for
        // the next plain click.
        suppressClick = false;
        return;
    }

    if (item == nullptr || item->getItemType () == SonivoLibraryItem::emptyItemType ||
        listBox == nullptr)
        return;

    // The pre-listen zone is two row heights wide, or four when fewer whole rows fit than the list
    // has. With 20 pixel rows, a 190 pixel viewport and 12 rows, 190 / 20 = 9 is below 12, so m
    // becomes 40 and a press less than 80 pixels from the right edge counts.
    int m = listBox->getRowHeight ();
    if (auto* viewport = listBox->getViewport ())
        if (m > 0 && viewport->getHeight () / m < getNumRows ())
            m *= 2;

    const auto local = e.getEventRelativeTo (listBox);
    if (item->isSample () &&
        listBox->getWidth () - juce::roundToInt (local.getMouseDownX ()) < 2 * m)
    {
        // Works as a toggle per sample: pre-listening goes off only when this sample's URL is the
        // current one and pre-listening is on. Another sample, or the same one while it is off,
        // switches it on. The reference cast throws if the container is not a
        // BrowserFolderContainer.
        if (auto* areas = dynamic_cast<BrowserFolderContainer&> (container).findAreas ())
            areas->setPrelistenActive (item->getUrl () != getPrelistenUrl () ||
                                       !areas->isPrelistenOn ());
        listBox->repaint ();
    }

    // The flag is down when the click changed no selection, as on a row that was already selected.
    // The selections in the columns after this one are then dropped, provided the next column has
    // one.
    if (!suppressClick)
    {
        const int index = container.indexOfColumn (listBox);
        if (auto* next = container.getColumn (index + 1))
            if (next->getNumSelectedRows () > 0)
                container.dropSelectionAfter (listBox);
    }
    suppressClick = false;
}

void FolderListBoxModel::selectedRowsChanged (int lastRowSelected)
{
    // JUCE's list box reports a selection made by a click before it reports the click itself, so
    // the flag is already up when listBoxItemClicked runs.
    suppressClick = true;
    LibraryItemListBoxModel::selectedRowsChanged (lastRowSelected);
    // While several rows are selected playedRow keeps its earlier value, so extending a selection
    // does not move the band.
    if (listBox != nullptr && listBox->getNumSelectedRows () <= 1)
        playedRow = lastRowSelected;
    updatePlayedSampleUnderlay ();
}

// The URL is tested only for being non-empty; the row to mark comes from playedRow. When a
// condition fails the band is deleted rather than hidden, and a later call creates a new one.
void FolderListBoxModel::updatePlayedSampleUnderlay ()
{
    auto item = getItemForRow (playedRow);
    if (playedRow == -1 || getPrelistenUrl ().isEmpty () || item == nullptr || !item->isSample () ||
        listBox == nullptr)
    {
        underlay.reset ();
        return;
    }

    // The list's row component holds our row component; the underlay sits behind it among
    // the rows of the list's content.
    if (auto* custom = listBox->getComponentForRowNumber (playedRow))
    {
        if (auto* rowComponent = custom->getParentComponent ())
        {
            if (auto* content = rowComponent->getParentComponent ())
            {
                if (underlay == nullptr)
                    underlay = std::make_unique<PlayedSampleEffectUnderlay> (*listBox);
                if (underlay->getParentComponent () != content)
                    content->addAndMakeVisible (underlay.get ());
                // The band is taller than a row and overlaps its neighbours. Raising the row first
                // and then placing the band directly behind it puts the band above the
                // neighbouring rows but under the played row's own content.
                rowComponent->toFront (false);
                underlay->toBehind (rowComponent);
            }
        }
    }

    if (underlay != nullptr)
    {
        const int h = listBox->getRowHeight ();
        // The band is three and a half rows high and centred on the row. For h = 20 and row 3 it
        // is 70 high and starts at 60 - 25 = 35, so rowArea, which is relative to the band, starts
        // at 25.
        const int band = (int)(h * 3.5);
        const int width = underlay->getParentComponent () != nullptr
                              ? underlay->getParentComponent ()->getWidth ()
                              : listBox->getWidth ();
        underlay->setBounds (0, h * playedRow + (h - band) / 2, width, band);
        underlay->rowArea =
            juce::Rectangle<int> (0, h * playedRow, width, h) - underlay->getPosition ();
        const auto bounds = underlay->getLocalBounds ().toFloat ();
        underlay->gradient =
            juce::ColourGradient (juce::Colour (0x00191919), 0.0f, bounds.getY (),
                                  juce::Colour (0x00191919), 0.0f, bounds.getBottom (), false);
        // The two stops are 1.25 / 3.5 and 2.25 / 3.5, the row's own top and bottom within the
        // band: 25 and 45 of 70 pixels for a 20 pixel row. The colour is opaque across the row and
        // fades out beyond it.
        underlay->gradient.addColour (0.3571428656578064, juce::Colour (0xff191919));
        underlay->gradient.addColour (0.6428571343421936, juce::Colour (0xff191919));
        underlay->repaint ();
    }
}

bool FolderListBoxModel::isAvailableSample (SonivoLibraryItem& item) const
{
    auto* sample = dynamic_cast<SoundbankSample*> (&item);
    if (sample == nullptr)
        return false;

    // A sample without a direct soundbank pointer is looked up by its soundbank id, which needs a
    // library; without either the sample counts as unavailable.
    auto* soundbank = sample->getSoundbank ();
    if (soundbank == nullptr)
        if (auto* library = container.getLibrary ())
            soundbank = library->findSoundbankById (sample->getSoundbankId ());
    if (soundbank == nullptr)
        return false;

    const auto path = soundbank->getFullPathName ();
    return path.isNotEmpty () && juce::File (path).existsAsFile ();
}

// An empty string means there is nothing to drag, and JUCE's list box starts no drag for it. A
// single row may be a folder and stands for its children, while several rows contribute only the
// samples among them.
juce::var FolderListBoxModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    juce::StringArray urls;
    if (rows.size () == 1)
    {
        auto item = getItemForRow (rows[0]);
        if (item == nullptr)
            return juce::String ();
        if (item->isSample ())
            return isAvailableSample (*item) ? item->getUrl () : juce::String ();
        if (!item->containsSamples ())
            return juce::String ();

        auto& children = item->getChildren ();
        // The limit counts children looked at, not URLs collected: if 3 of the first 73 are
        // unavailable, the drag carries 70 and later children are not tried.
        for (int i = 0; i < juce::jmin (maxDraggedFolderSamples, children.size ()); ++i)
            if (isAvailableSample (*children.getUnchecked (i)))
                urls.add (children.getUnchecked (i)->getUrl ());
        return urls.joinIntoString ("|");
    }

    // Folder rows in a multiple selection drop out because isAvailableSample accepts nothing but
    // SoundbankSample objects. No limit applies to the number of URLs here.
    for (int i = 0; i < rows.size (); ++i)
        if (auto item = getItemForRow (rows[i]))
            if (isAvailableSample (*item))
                urls.add (item->getUrl ());
    return urls.joinIntoString ("|");
}

// Changes apply to the ids of the whole selection; the clicked item only supplies the current
// rating and tags, and only when a single sample is selected.
void FolderListBoxModel::showRatingAndTagsMenu (SonivoLibraryItem& clickedItem)
{
    auto* areas = dynamic_cast<BrowserFolderContainer&> (container).findAreas ();
    auto* host = container.getHost ();
    auto* library = container.getLibrary ();
    if (areas == nullptr || host == nullptr || library == nullptr)
        return;

    const auto ids = areas->getSelectionIds ();
    auto urls = areas->getSelectionUrls ();
    // The URLs are meant to match the ids one for one, so a list of a different length is emptied
    // rather than passed on misaligned.
    if (urls.size () != ids.size ())
        urls.clear ();
    // With several samples selected the rating stays 0, which matches none of the star entries 1
    // to 5, so none is highlighted.
    const int currentRating =
        ids.size () == 1 ? library->getSampleRating (clickedItem.getId ()) : 0;

    juce::PopupMenu favorites;
    // The clear entry shows five stars in a dimmed colour: the components 191, 187 and 176 become
    // 136, 133 and 125.
    addColouredItem (favorites, clearRatingMenuId, "*****",
                     scaledComponents (menuTextColour, 0.71428573f));
    for (int stars = 1; stars <= 5; ++stars)
        addColouredItem (favorites, stars, juce::String::repeatedString ("*", stars),
                         stars == currentRating ? menuAccentColour : menuTextColour);

    juce::PopupMenu menu;
    menu.addItem (tagsMenuId, "Tags");
    menu.addSubMenu ("Favorites", favorites);

    const int result = host->runPopupMenu (menu);
    // The remainder maps the clear id to no stars and leaves the others alone: 6 % 6 = 0, 4 % 6 =
    // 4. A result of 0 matches neither branch and changes nothing.
    if (result >= 1 && result <= clearRatingMenuId)
    {
        // The library shows the rating at once and rebuilds a favourites level once the file
        // holds it.
        if (!ids.isEmpty ())
            library->setSampleRating (ids, result % 6, urls);
    }
    else if (result == tagsMenuId)
    {
        tarvon::TextEditDialog dialog ("ENTER / EDIT / DELETE TAGS", {});
        // For several samples the editor starts out empty, since there is no single tag text to
        // show.
        if (ids.size () == 1)
            dialog.textEditor.setText (library->getSampleTags (clickedItem.getId ()), false);
        if (host->runModalDialog (dialog) == 1)
            library->setSampleTags (ids, dialog.textEditor.getText (), urls);
    }
}
