/*
 * Opens a library with a browser list area but no window, and measures what user actions cost
 * there. The constructor connects stub surroundings to the list area, loads the soundbank list and
 * runs the message loop until the root column exists and the warm-up has ended. After that, act
 * runs one action at a time and compares snapshots of the columns between short runs of the loop
 * until they stay the same. pickRow and click supply the action for a row.
 */
#include "bench/browser/BrowserSession.h"

#include "controllable/lib/BasicControllable.h"
#include "library/items/FilteringLibraryItem.h"
#include "library/schema/SchemaUpdateJob.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/browser/LibraryItemListBoxModel.h"

#include <chrono>
#include <vector>

namespace sonivo::bench
{
namespace
{
/** How long the columns must stay unchanged, with nothing loading, to count as settled. */
constexpr double quietMs = 40.0;
// Limit for the two waits in the constructor, which share one start time, and for each act.
// Reaching it ends the wait without an error, and the times measured so far stand.
constexpr double giveUpMs = 60000.0;
} // namespace

/** What the columns need of the player: the library and a root controllable for the flags. */
struct BrowserSession::Host : public BrowserHost
{
    tvnControllableAPI::Controllable& getControllable () override { return *root; }
    void addViewParameter (tvnControllableAPI::ParameterDef* parameter, bool transient) override
    {
        root->addParameter (parameter, transient);
    }
    SonivoSampleLibrary* getLibrary () override { return library; }
    void updateScreenLayout (int, bool) override {}
    bool isScreenShown (int) override { return true; }
    // Zero is JUCE's result for a menu dismissed without a choice; no menu opens here to hold up
    // the message loop.
    int runPopupMenu (const juce::PopupMenu&) override { return 0; }
    int runModalDialog (tarvon::DialogBase&) override { return 0; }
    bool getPrelistenPosition (juce::int64&, juce::int64&) override { return false; }

    SonivoSampleLibrary* library = nullptr;
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root{
        new tvnControllableLib::BasicControllable ()};
};

/** The prelisten and sync areas, which the bench leaves out. */
struct BrowserSession::Areas : public BrowserAreas
{
    void setPrelistenSelection (const juce::StringArray&, const juce::Array<juce::int64>&) override {}
    void setSyncSelection (const juce::StringArray&, const juce::Array<juce::int64>&) override {}
    void setPrelistenActive (bool) override {}
    bool isPrelistenOn () override { return false; }
    juce::Array<juce::int64> getSelectionIds () override { return {}; }
    juce::ChangeBroadcaster* getPrelistenBroadcaster () override { return nullptr; }
};

/** What the columns show, coarsely: enough to see that a column opened, filled or changed. */
struct BrowserSession::Shape
{
    std::vector<const void*> parents, firstItems;
    std::vector<int> rows;

    bool operator== (const Shape& other) const
    {
        return parents == other.parents && firstItems == other.firstItems && rows == other.rows;
    }
};

double BrowserSession::now ()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now ().time_since_epoch ()).count ();
}

BrowserSession::Shape BrowserSession::shape ()
{
    Shape s;
    auto& container = getContainer ();
    for (int c = 0; c < container.getNumColumns (); ++c)
    {
        // Never reads children that are not in memory: that would load them here.
        auto* model = container.getModel (c);
        auto* parent = container.getColumnParent (c);
        const bool readable = parent->hasLoadedChildren () && ! model->isLoading ();
        s.parents.push_back (parent);
        // A column of 12 rows gives 12, an empty one 0 and one not yet readable -1, so a load that
        // ends with no rows still shows as a change.
        s.rows.push_back (readable ? model->getNumRows () : -1);
        s.firstItems.push_back (readable && model->getNumRows () > 0 ? model->getItemForRow (0).get () : nullptr);
    }
    return s;
}

bool BrowserSession::busy ()
{
    return getContainer ().isLoading ();
}

BrowserSession::BrowserSession ()
{
    const auto start = now ();
    library = std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    host = std::make_unique<Host> ();
    host->library = library.get ();
    areas = std::make_unique<Areas> ();
    listArea = std::make_unique<BrowserListArea> ();
    listArea->setSize (1000, 600);
    listArea->connect (*host, *areas);
    // As the plug-in does once the views are bound; the change message builds the root column.
    library->reloadSoundbankList ();
    while (getContainer ().getNumColumns () == 0 && now () - start < giveUpMs)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (0);
    openMs = now () - start;
    // The user's first click comes after the warm-up the opening started (its time is reported).
    while (library->isWarmingUp () && now () - start < giveUpMs)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (1);
    // Counted from the same start as openMs, so it includes the opening: a root column after 300
    // ms and a warm-up ending 900 ms later give 1200.
    warmUpMs = now () - start;
}

BrowserSession::~BrowserSession ()
{
    // The list area is connected to the host and the areas, so it goes first. The host holds a
    // plain pointer to the library and goes before it, which the reverse order of the members
    // alone would not do.
    listArea.reset ();
    host.reset ();
    library.reset ();
}

ActionCost BrowserSession::act (const std::function<void ()>& action)
{
    ActionCost cost;
    auto before = shape ();
    const auto start = now ();
    action ();
    auto lastChange = now ();
    cost.heldMs = lastChange - start;

    auto* messages = juce::MessageManager::getInstance ();
    // Ends after 40 ms without a change. If the action returns at 5 ms and the column fills at 30
    // ms, the loop runs on to about 70 ms, but the wall time counts 30 ms plus the painting.
    for (auto quietSince = lastChange; now () - quietSince < quietMs && now () - start < giveUpMs;)
    {
        const auto sliceStart = now ();
        messages->runDispatchLoopUntil (0);
        const auto sliceEnd = now ();
        cost.heldMs = juce::jmax (cost.heldMs, sliceEnd - sliceStart);

        auto after = shape ();
        // Loading counts as a change even when the columns look the same; otherwise a slow load
        // would pass for settled after 40 ms.
        if (! (after == before) || busy ())
        {
            lastChange = quietSince = sliceEnd;
            before = std::move (after);
        }
    }

    // Painted: the last column drawn as the window would draw it.
    auto& container = getContainer ();
    const auto paintStart = now ();
    if (auto* last = container.getColumn (container.getNumColumns () - 1))
        last->createComponentSnapshot (last->getLocalBounds ());
    // Painting is timed apart and added, which keeps the quiet wait out of the sum. heldMs does
    // not include it.
    cost.wallMs = lastChange - start + (now () - paintStart);
    if (auto* model = container.getModel (container.getNumColumns () - 1))
        cost.rows = model->getNumRows ();
    return cost;
}

void BrowserSession::click (int column, int row)
{
    if (auto* box = getContainer ().getColumn (column))
        box->selectRow (row);
}

int BrowserSession::pickRow (int column, const juce::String& name)
{
    auto* model = getContainer ().getModel (column);
    if (model == nullptr)
        return -1;

    int best = -1;
    // Starting at -1 lets a count of 0 win, and only a larger count replaces the best: counts of
    // 0, 40 and 40 pick row 1.
    juce::int64 most = -1;
    for (int row = 0; row < model->getNumRows (); ++row)
    {
        auto item = model->getItemForRow (row);
        if (name.isNotEmpty ())
        {
            if (item->getName () == name)
                return row;
            // With a name given there is no fallback to the largest level: without an exact match
            // the result is -1.
            continue;
        }
        const auto* level = dynamic_cast<FilteringLibraryItem*> (item.get ());
        // Items of other classes count as 0, so among them the first that is not an empty item is
        // picked. A column with nothing but empty items gives -1, which ends the case in runCase.
        const auto count = level != nullptr ? level->getLevelRows () : 0;
        if (count > most && item->getItemType () != SonivoLibraryItem::emptyItemType)
        {
            most = count;
            best = row;
        }
    }
    return best;
}
} // namespace sonivo::bench
