#pragma once

#include "engine/core/SonivoEngine.h"
#include "library/database/SonivoSampleLibrary.h"
#include "plugin/ScopedDefaultLookAndFeel.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "ui/player/EngineViewServices.h"
#include "ui/player/SonivoPlayerGUI.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Everything one plug-in instance owns besides its processor: the engine, the GUI object
    with the instance's main view, the undo and command managers, the sample library and a
    reference to the process-wide default look and feel. Instances share nothing else (the
    settings object and the engine's key names are process-wide).

    Lifecycle: reference counted, one per processor, built and torn down on the message
    thread. Construction: undo manager, command manager, sample library, the DSP routine
    table, look-and-feel holder, engine (over the library), the view's services over the
    engine, then the GUI object holding a new main view over them. The processor deletes the
    main view before it releases the instance (an instance that still holds one when it goes
    deletes it first). Teardown: the library is withdrawn from the engine's sample manager
    (waiting for a load that is using it), then the main view, the look-and-feel reference,
    the GUI object, the view's services, the library, the command manager, the undo manager
    and last the engine (whose destruction stops its worker threads).
    Threads: message thread only.
*/
class SonivoPlayerInstance : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoPlayerInstance>;
    using LookAndFeelHolder = ScopedDefaultLookAndFeel<SonivoLookAndFeel>;

    /** Builds the instance over the given library (null: a new library database). */
    explicit SonivoPlayerInstance (std::unique_ptr<SonivoSampleLibrary> library = {});
    ~SonivoPlayerInstance () override;

    SonivoEngine::Ptr engine;
    /** What the main view reaches of the engine, the settings and this instance. */
    std::unique_ptr<EngineViewServices> viewServices;
    SonivoPlayerGUI::Ptr gui;
    std::unique_ptr<juce::UndoManager> undoManager;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<SonivoSampleLibrary> sampleLibrary;
    LookAndFeelHolder::Ptr lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (SonivoPlayerInstance)
};
