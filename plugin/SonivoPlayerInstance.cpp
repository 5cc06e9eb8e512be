#include "plugin/SonivoPlayerInstance.h"

#include "dsp/basics/tvnfRoutines.h"
#include "library/database/SonivoLibraryDatabase.h"

SonivoPlayerInstance::SonivoPlayerInstance (std::unique_ptr<SonivoSampleLibrary> library)
{
    undoManager = std::make_unique<juce::UndoManager>();
    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    sampleLibrary = library != nullptr ? std::move (library) : std::make_unique<SonivoLibraryDatabase>();
    tvnfInit (-1);
    lookAndFeel = LookAndFeelHolder::getOrCreate();
    engine = new SonivoEngine (sampleLibrary.get());
    gui = new SonivoPlayerGUI();
}

SonivoPlayerInstance::~SonivoPlayerInstance()
{
    lookAndFeel = nullptr;
    gui = nullptr;
    // The sample manager keeps the library for its loading jobs: the engine, whose destruction
    // stops the preparation thread, goes before the library does.
    jassert (engine == nullptr || engine->getReferenceCount() == 1);
    engine = nullptr;
    sampleLibrary = nullptr;
    commandManager = nullptr;
    undoManager = nullptr;
}
