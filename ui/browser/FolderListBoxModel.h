#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "ui/browser/LibraryItemListBoxModel.h"

#include <memory>

/** The model of a column of soundbank folders, samples, filter items or Vivaro pools: plain
    clicks on a sample's right end switch pre-listening, popup clicks on a sample open the
    rating and tags menu, drags describe the available samples' URLs joined by "|", and the
    row of the sample being pre-listened is marked by an underlay behind it.

    Lifecycle: as LibraryItemListBoxModel; listens to "prelisten.sampleUrl" from construction
    to destruction and owns the underlay. Threads: message thread only. */
class FolderListBoxModel : public LibraryItemListBoxModel,
                           public tvnControllableAPI::ParameterChangeListener
{
public:
    /** The band behind the played row: a vertical fade of the list colour with the row's
        bar in the row text colour, a little higher than the row. Lets every click through. */
    class PlayedSampleEffectUnderlay : public juce::Component
    {
    public:
        explicit PlayedSampleEffectUnderlay (juce::ListBox& list);
        void paint (juce::Graphics& g) override;

        juce::ListBox& listBox;
        juce::Rectangle<int> rowArea;
        juce::ColourGradient gradient;
    };

    /** The most URLs a folder row's drag carries. */
    static constexpr int maxDraggedFolderSamples = 73;

    FolderListBoxModel (SonivoLibraryItem* parentItem, FolderContainer& container);
    ~FolderListBoxModel () override;

    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override;

    void updatePlayedSampleUnderlay ();

    /** The rating and tags menu of a sample row (Favorites submenu and "Tags"). */
    void showRatingAndTagsMenu (SonivoLibraryItem& clickedItem);

    /** Whether a sample's archive can be read: its soundbank is known and its file exists. */
    bool isAvailableSample (SonivoLibraryItem& item) const;

    int getPlayedRow () const noexcept { return playedRow; }
    PlayedSampleEffectUnderlay* getUnderlay () const noexcept { return underlay.get (); }

private:
    juce::String getPrelistenUrl () const;

    std::unique_ptr<PlayedSampleEffectUnderlay> underlay;
    int playedRow = -1;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> prelistenUrlParam;
    bool suppressClick = false;
};
