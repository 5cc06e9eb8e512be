/*
 * Turns a drop on a loop into undoable work in two stages. dropOnLoop gathers what the decision
 * needs into a DropInput, and planDrop picks a planner by the description's prefix or the dragged
 * loop and returns a DropPlan. The planners touch neither engine nor view; dropOnLoop carries the
 * plan out: selection and editor reset, then the actions in one undo transaction, then the new
 * selection, mapping mode and flags. An empty transaction name means that no action runs. The
 * order of the actions matters, since later ones may read loops that earlier ones write.
 */
#include "ui/player/LoopDrops.h"

#include "controllable/toolbox/BoundedXmlReader.h"
#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "engine/core/SonivoPrelistenChain.h"
#include "library/database/SonivoSampleLibrary.h"
#include "plugin/SonivoPlayerInstance.h"
#include "plugin/actions/ChromaticMapAction.h"
#include "plugin/actions/CopyLoopAction.h"
#include "plugin/actions/LoadSampleFromFileAction.h"
#include "plugin/actions/LoadUserbankDbAction.h"
#include "plugin/actions/LoadUsersampleDbAction.h"
#include "plugin/actions/MoveLoopAction.h"
#include "plugin/actions/SamplerMapAction.h"
#include "plugin/actions/SliceMapAction.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/toolkit/ColoredBox.h"
#include "ui/foundation/toolkit/OverlayManager.h"
#include "ui/player/BaseLoopComponent.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PadComponent.h"
#include "ui/player/PendingViews.h"
#include "ui/player/SonivoMainComponent.h"

namespace LoopDrops
{
namespace
{
using Kind = PlannedAction::Kind;

juce::StringArray splitUrls (const juce::String& description)
{
    juce::StringArray urls;
    urls.addTokens (description, "|", "");
    return urls;
}

// Leaves url, state and follow-up at their defaults for the caller to set. A userbank load passes
// -1 as target because it addresses no single loop.
PlannedAction makeAction (Kind kind, int target, int source = -1, int amount = 0)
{
    PlannedAction action;
    action.kind = kind;
    action.target = target;
    action.source = source;
    action.amount = amount;
    return action;
}

// Modes 1 to 3 take only the first url, repeat it over a range of loops and give each load a map
// action as follow-up. Otherwise each url goes to its own loop, counting up from the target.
DropPlan planSampleDrop (const DropInput& in)
{
    DropPlan plan;
    auto urls = splitUrls (in.description);
    if (urls.isEmpty ())
        return plan;
    const int mode = in.mappingMode;
    // Start of the range relative to the target: mode 1 begins 12 loops below it, while mode 3
    // cancels the target out, so its range starts at loop 0 wherever the drop lands.
    const int offset = mode == 1 ? -12 : mode == 3 ? -in.targetLoop : 0;
    if (mode >= 1 && mode <= 3)
    {
        // Mode 2 needs one loop per slice of the edited loop, so an edited loop without slices
        // plans no loads.
        const int count = mode == 1 ? 25 : mode == 2 ? in.editedLoopSlices : in.numLoops;
        const auto first = urls[0];
        urls.clear ();
        for (int k = 0; k < count; ++k)
            urls.add (first);
        plan.resetEditor = true;
        for (int k = 0; k < urls.size (); ++k)
            if (const int t = in.targetLoop + offset + k; t >= 0 && t < in.numLoops)
                plan.resetEditorLoops.add (t);
    }
    plan.clearSelection = true;
    plan.transactionName = "Load " + juce::String (urls.size ()) + " Samples from Browser";
    for (int m = 0; m < urls.size (); ++m)
    {
        const int t = in.targetLoop + offset + m;
        // Skips instead of stopping, because a range can begin below loop 0: with target 5 in mode
        // 1, m = 0 gives loop -7, but m = 7 reaches loop 0.
        if (t < 0 || t >= in.numLoops)
            continue;
        auto action = makeAction (Kind::loadSample, t, in.targetLoop);
        action.url = urls[m];
        switch (mode)
        {
            // The amount is the distance from the target: m = 12 is the target itself with 0, m =
            // 0 the lowest loop with -12.
            case 1: action.followUp = Kind::chromaticMap; action.followUpAmount = m - 12; break;
            case 2: action.followUp = Kind::sliceMap; action.followUpAmount = m; break;
            case 3:
                action.followUp = Kind::samplerMap;
                // In this mode m equals the loop index, so loop 36 gets amount 0 and loop 0 gets
                // -36.
                action.followUpAmount = m - 36;
                action.source = 0;
                break;
            default: break;
        }
        plan.actions.push_back (action);
    }
    plan.resetMappingMode = true;
    plan.watchInstanceLimit = true;
    return plan;
}

DropPlan planUserbankDrop (const DropInput& in)
{
    DropPlan plan;
    plan.transactionName = "Load Userbank '" + in.description.fromLastOccurrenceOf ("/", false, false) + "'";
    auto action = makeAction (Kind::loadUserbank, -1);
    action.url = in.description;
    plan.actions.push_back (action);
    return plan;
}

// The userbank's loops fill consecutive loops from the target on, each with its stored settings
// renamed for the new place; those that would land past the last loop are left out.
DropPlan planUsersampleDrop (const DropInput& in)
{
    DropPlan plan;
    const auto urls = splitUrls (in.description);
    plan.transactionName = "Load " + juce::String (urls.size ()) + " loops from userbank";
    // The stored state of another userbank: read bounded, and a refused one gives the loops
    // no settings (buildUsersampleState takes null).
    const auto parsed =
        tvnControllableToolbox::BoundedXmlReader::parse (in.userbankState, "The dropped userbank").element;
    for (int r = 0; r < in.userbankLoops.size (); ++r)
    {
        const int t = in.targetLoop + r;
        if (t >= in.numLoops)
            break;
        const int s = in.userbankLoops[r];
        auto action = makeAction (Kind::loadUsersample, t, s);
        action.state = std::shared_ptr<juce::XmlElement> (buildUsersampleState (parsed.get (), s, t));
        plan.actions.push_back (action);
    }
    return plan;
}

/** Orders (target, source) pairs so that no loop is written before every pair reading it has
    read it: each target then gets its source as it was before the drop. The targets and the
    sources both rise with the pair index, so the "reads before writes" order has no cycle. */
std::vector<std::pair<int, int>> orderForReadsFirst (std::vector<std::pair<int, int>> pending)
{
    std::vector<std::pair<int, int>> ordered;
    // Each round removes one pair, so the loop ends. Loops 3, 4 and 5 dropped on 4 give the pairs
    // (4,3), (5,4), (6,5); at first only target 6 is read by no other pair, so the order becomes
    // (6,5), (5,4), (4,3).
    while (! pending.empty ())
    {
        size_t pick = 0;
        for (size_t i = 0; i < pending.size (); ++i)
        {
            bool readLater = false;
            for (size_t j = 0; j < pending.size (); ++j)
                readLater = readLater || (j != i && pending[j].second == pending[i].first);
            if (! readLater)
            {
                pick = i;
                break;
            }
        }
        ordered.push_back (pending[pick]);
        pending.erase (pending.begin () + (long) pick);
    }
    return ordered;
}

// Mapping modes 1 to 3 act on the dragged loop alone and need no modifier key. Otherwise the whole
// selection is copied with alt or moved with shift, and alt wins if both are down. A loop dropped
// on itself, or a plain drag with neither key, changes no loops.
DropPlan planLoopDrop (const DropInput& in)
{
    DropPlan plan;
    const int s = in.sourceLoop, u = in.targetLoop, n = in.numLoops;
    if (s == u)
        return plan;
    auto sel = in.selection;
    // orderForReadsFirst depends on sources that rise with the pair index.
    sel.sort ();
    const int c = sel.size ();
    const auto mapName = "Chromatic Map from " + getLoopName (s) + " to " + getLoopName (u);

    // A mapping copies the dragged loop into each target and then maps it there. The dragged
    // loop's own slot, when it is a target, comes last so that every copy reads it unchanged.
    auto addMapped = [&] (Kind map, int first, int last) {
        std::vector<PlannedAction> own;
        for (int k = first; k <= last; ++k)
        {
            const int t = u + k;
            if (t < 0 || t >= n)
                continue;
            // With source 10 and target 5 in mode 1, k = 5 hits loop 10 itself, so its copy and
            // map wait until the other targets are planned.
            auto& into = t == s ? own : plan.actions;
            into.push_back (makeAction (Kind::copyLoop, t, s));
            into.push_back (makeAction (map, t, s, k));
        }
        for (auto& a : own)
            plan.actions.push_back (a);
        plan.resetMappingMode = true;
    };

    switch (in.mappingMode)
    {
        case 1:
            plan.transactionName = mapName;
            addMapped (Kind::chromaticMap, -12, 12);
            return plan;
        case 2:
            plan.transactionName = "Slice-Map from " + getLoopName (s) + " to " + getLoopName (u);
            // Five snap entries run k from 0 to 3, one loop per slice. A source without slices
            // gives a last index of -1 and therefore no actions.
            addMapped (Kind::sliceMap, 0, in.sourceSnapEntries - 2);
            return plan;
        case 3:
            plan.transactionName = mapName;
            addMapped (Kind::samplerMap, 0, 12);
            return plan;
        default: break;
    }

    const bool copy = in.altDown;
    if (! copy && ! in.shiftDown)
        return plan;
    const juce::String verb = copy ? "Copy " : "Move ";
    plan.transactionName = c >= 2 ? verb + juce::String (c) + " loops " + " to " + getLoopName (u) + "-"
                                        + getLoopName (u + c - 1)
                                  : verb + "loop from " + getLoopName (s) + " to " + getLoopName (u);

    std::vector<std::pair<int, int>> pairs;
    // Leaves out loops that would land past the end and those already in their place.
    for (int k = 0; k < c; ++k)
        if (u + k < n && u + k != sel[k])
            pairs.push_back ({u + k, sel[k]});
    for (const auto& [target, source] : orderForReadsFirst (pairs))
    {
        // A source that is also a target is overwritten by its own pair: moving it must not
        // empty it afterwards.
        bool sourceIsTarget = false;
        for (const auto& other : pairs)
            sourceIsTarget = sourceIsTarget || other.first == source;
        // Moving loops 3 and 4 to 4 copies 4 to 5, because 3 then overwrites loop 4, and truly
        // moves 3 to 4.
        plan.actions.push_back (
            makeAction (copy || sourceIsTarget ? Kind::copyLoop : Kind::moveLoop, target, source));
    }
    plan.clearSelection = true;
    // The new selection also includes loops that were already in place and so got no pair.
    for (int k = 0; k < c; ++k)
        if (u + k < n)
            plan.selectAfter.add (u + k);
    return plan;
}

// Also false when there is no prelisten chain or the chain lacks the parameter.
bool isPrelistenIntonixOn (SonivoEngine& engine)
{
    auto* prelisten = engine.getPrelistenChain ();
    auto* flag = prelisten != nullptr
                     ? prelisten->getControllable ()->findParameter ("enableIntonixOnPreListening")
                     : nullptr;
    return flag != nullptr && flag->getValue ()->getAsBool ();
}

// Only the slice map needs the source loop. Any kind other than the three maps gives null, which
// dropOnLoop does not perform.
AbstractLoopAction* createMapAction (SonivoEngine& engine, Kind kind, int target, int source, int amount)
{
    switch (kind)
    {
        case Kind::chromaticMap: return new ChromaticMapAction (&engine, target, amount);
        case Kind::sliceMap: return new SliceMapAction (&engine, target, source, amount);
        case Kind::samplerMap: return new SamplerMapAction (&engine, target, amount);
        default: return nullptr;
    }
}
} // namespace

// Snap times bound the slices, so five entries make 4 slices, and one or none makes 0. A negative
// index, a missing loop or a missing list also counts as 0.
int getSliceCount (SonivoEngine& engine, int loopIndex)
{
    auto* loop = loopIndex >= 0 ? engine.getLoop (loopIndex) : nullptr;
    if (loop == nullptr)
        return 0;
    auto* snapTimes = loop->getControllable ()->findParameter ("loopSnapTimes");
    if (snapTimes == nullptr || snapTimes->getValueList () == nullptr)
        return 0;
    return juce::jmax (0, snapTimes->getValueList ()->size () - 1);
}

// Covers 72 loops in six octaves: 0 is C1, 13 is C#2 and 71 is B6. Any other index gives an empty
// string.
juce::String getLoopName (int loopIndex)
{
    static const char* const notes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (loopIndex < 0 || loopIndex >= 72)
        return {};
    return juce::String (notes[loopIndex % 12]) + juce::String (loopIndex / 12 + 1);
}

// Picks one loop's parameters out of a userbank's engine sections and renames them from source to
// target. The input stays unchanged, and null gives a state element without children.
std::unique_ptr<juce::XmlElement> buildUsersampleState (const juce::XmlElement* userbankState,
                                                        int source, int target)
{
    auto state = std::make_unique<juce::XmlElement> ("state");
    if (userbankState == nullptr)
        return state;
    // The dot ends the loop number; without it, loop 1 would also match loops 10 to 19.
    const auto from = "loop" + juce::String (source) + ".";
    const auto to = "loop" + juce::String (target) + ".";
    for (auto* section : userbankState->getChildWithTagNameIterator ("c"))
    {
        if (section->getStringAttribute ("prefix") != "engine")
            continue;
        auto* copy = state->createNewChildElement ("c");
        copy->setAttribute ("prefix", "engine");
        for (auto* p : section->getChildWithTagNameIterator ("p"))
        {
            const auto name = p->getStringAttribute ("name");
            if (! name.startsWith (from))
                continue;
            auto* renamed = new juce::XmlElement (*p);
            renamed->setAttribute ("name", name.replace (from, to));
            copy->addChildElement (renamed);
        }
    }
    return state;
}

// Prefixes are tested before the loop drag, and a drop that fits no case gives a default plan.
DropPlan planDrop (const DropInput& in)
{
    const auto& text = in.description;
    if (text.startsWith ("sonivo:"))
        return planSampleDrop (in);
    if (text.startsWith ("userbank:"))
        return planUserbankDrop (in);
    if (text.startsWith ("usersample:"))
        return planUsersampleDrop (in);
    if (in.sourceLoop >= 0)
        return planLoopDrop (in);
    return {};
}

// Reads the selection, mapping mode and modifier keys before changing anything, so the plan
// describes the state at the moment of the drop.
void dropOnLoop (BaseLoopComponent& target, const juce::DragAndDropTarget::SourceDetails& details)
{
    target.dropHighlight = false;
    auto& player = target.player;
    auto& engine = *player.engine;
    auto& view = target.owner;

    DropInput in;
    in.description = details.description.toString ();
    const bool known = in.description.startsWith ("sonivo:") || in.description.startsWith ("userbank:")
                       || in.description.startsWith ("usersample:");
    // A known prefix decides the drop by itself: the source component is then ignored and
    // sourceLoop becomes -1.
    auto* source = known ? nullptr : dynamic_cast<BaseLoopComponent*> (details.sourceComponent.get ());
    in.sourceLoop = source != nullptr ? source->loopIndex : -1;
    in.targetLoop = target.loopIndex;
    in.numLoops = engine.getNumLoops ();
    in.mappingMode = view.getMappingMode ();
    in.editedLoopSlices = getSliceCount (engine, target.editLoopIndex.get ());
    // Adds back the one that getSliceCount takes off, because planLoopDrop counts entries, not
    // slices.
    in.sourceSnapEntries = source != nullptr ? getSliceCount (engine, source->loopIndex) + 1 : 0;
    in.selection = view.selection;
    const auto mods = juce::ModifierKeys::getCurrentModifiers ();
    in.altDown = mods.isAltDown ();
    in.shiftDown = mods.isShiftDown ();
    if (in.description.startsWith ("usersample:"))
        if (auto* library = player.sampleLibrary.get ())
            in.userbankState = library->resolveUserbankUrl (splitUrls (in.description), in.userbankLoops);

    const auto plan = planDrop (in);
    if (source != nullptr)
        target.setDropHighlight (source, false);

    // Has to come before the editor reset, which would otherwise also reach the loops selected
    // before the drop.
    if (plan.clearSelection)
        view.selectLoop (-1);
    if (plan.resetEditor)
    {
        // The editor resets the edited loop and every selected one: the targets are selected
        // only for the reset.
        for (int t : plan.resetEditorLoops)
            view.addLoopToSelection (t, false, false, false);
        if (auto* main = target.findParentComponentOfClass<SonivoMainComponent> ())
            if (main->wavelensScreen != nullptr)
                main->wavelensScreen->resetEditorParameters ();
        view.selectLoop (-1);
    }

    int limitHits = 0;
    if (plan.transactionName.isNotEmpty ())
    {
        auto& undo = *player.undoManager;
        auto* editLoopIndex = getEditLoopIndexParameter (engine);
        undo.beginNewTransaction (plan.transactionName);
        // One slot per action, at full size from the start because each load is given the address
        // of its own. The elements are char because std::vector<bool> packs its values into bits
        // and has no bool to point to.
        std::vector<char> limitFlags (plan.actions.size (), 0);
        for (size_t i = 0; i < plan.actions.size (); ++i)
        {
            const auto& a = plan.actions[i];
            juce::UndoableAction* action = nullptr;
            switch (a.kind)
            {
                case Kind::loadSample:
                    action = new LoadSampleFromFileAction (
                        &engine, a.target, editLoopIndex, a.url, reinterpret_cast<bool*> (&limitFlags[i]),
                        1.0, -13, createMapAction (engine, a.followUp, a.target, a.source, a.followUpAmount));
                    break;
                case Kind::loadUserbank: action = new LoadUserbankDbAction (&engine, a.url); break;
                case Kind::loadUsersample:
                    // The plan holds its state in a shared_ptr while the action takes a
                    // unique_ptr, hence the deep copy.
                    action = new LoadUsersampleDbAction (&engine, a.target,
                                                         std::make_unique<juce::XmlElement> (*a.state));
                    break;
                case Kind::copyLoop: action = new CopyLoopAction (&engine, a.target, editLoopIndex, a.source); break;
                case Kind::moveLoop: action = new MoveLoopAction (&engine, a.target, a.source, editLoopIndex); break;
                default: action = createMapAction (engine, a.kind, a.target, a.source, a.amount); break;
            }
            // The undo manager takes ownership and performs the action at once, so a map action
            // finds the copy made just before it. All of them share one transaction and are undone
            // together.
            if (action != nullptr)
                undo.perform (action);
        }
        for (auto flag : limitFlags)
            limitHits += flag != 0 ? 1 : 0;
    }

    if (! plan.selectAfter.isEmpty ())
    {
        view.selectLoop (-1);
        for (int t : plan.selectAfter)
            view.addLoopToSelection (t, true, true, true);
    }
    // A mapping mode lasts for a single drop.
    if (plan.resetMappingMode)
        view.setMappingMode (0);

    // No loop stays flagged after a drop.
    for (int i = 0; i < in.numLoops; ++i)
        target.flagLoop (i, false);
    // Delivered asynchronously, so listeners react once the whole drop is done.
    view.sendChangeMessage ();

    // Only sample loads set the flags. One overlay covers all hits, and it appears only while
    // INTONIX is on for prelistening.
    if (plan.watchInstanceLimit && limitHits > 0)
        if (isPrelistenIntonixOn (engine))
            if (auto* main = target.findParentComponentOfClass<SonivoMainComponent> ())
                showInstanceLimitOverlay (*main);
}

// Builds the warning as a tree of sections and hands it to the main component. The markup must be
// applied before the findSection calls, since it creates the sections they look up; a section that
// is not found just leaves its piece out.
void showInstanceLimitOverlay (SonivoMainComponent& main)
{
    using tarvon::Layout::BasicArranger;
    auto* background = new tarvon::Layout::Section ("background");
    background->arranger = std::make_unique<BasicArranger> (
        BasicArranger::vertical, BasicArranger::SpacerSize{}, BasicArranger::before | BasicArranger::after);
    background->applyMarkup ("Content relativeSize=[0.4 0.25] padding=[0 10 0 10] childSpacerSize=5 "
                             "childSpacerPlacement=all { Label, OkButton relativeSize=[0.2 0.15] }",
                             {});
    if (auto* content = background->findSection ("Content"))
        content->attachComponent (new tarvon::ColoredBox (juce::Colour (0xff292a2b)), true);
    if (auto* label = background->findSection ("*/Label"))
    {
        auto* text = new juce::Label ({}, "WARNING: Maximum number of INTONIX instances reached! No additional "
                                          "loops can be processed with INTONIX. The maximum number of INTONIX "
                                          "instances can be changed in your preferences.");
        text->setJustificationType (juce::Justification::centred);
        label->attachComponent (text, true);
    }
    if (auto* ok = background->findSection ("*/OkButton"))
        ok->attachComponent (new tarvon::OverlayManager::HideButton ("OK", main.overlayRoot, true), true);
    main.showOverlay (background, 36, false);
}
} // namespace LoopDrops
