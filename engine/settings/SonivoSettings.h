#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>

/** The player's global preferences, shared by every plug-in instance of the process.

    Each preference is a parameter (views bind to it, engine objects listen to it), named by
    its key in the settings file. The stored ones are read from the settings file when the
    object is built and written back on every change; the file saves itself 3000 ms after the
    last change. "enableMultipleOutputs" (the negation of "enableMasterRealtimeStretching")
    and "prelistenLevelDb" ("prelistenLevel" in decibels) are views of other settings and are
    never stored. The folder preferences are plain keys of the same file without parameters.
    The parameters belong to no controllable.

    Lifecycle: one object per process, built by the first getInstance and deleted by
    deleteInstance (the last plug-in instance); a later getInstance builds a new object,
    which reads the file again. The properties file goes with the object (pending changes are
    written then) and is opened again on the next use.

    Threads: getInstance from any thread (lock-free once built). The object is built and
    deleted on the message thread; parameterChanged runs there. Parameter values may be read
    from any thread (the audio thread through the handles' direct storage). The static folder
    functions may be called from any thread.
*/
class SonivoSettings : public tvnControllableAPI::ParameterChangeListener
{
public:
    /** The process-wide settings, built on first use. A call made on the constructing thread
        from inside the constructor gets null. */
    static SonivoSettings* getInstance();

    /** Takes the object out of the slot and deletes it (called when the last plug-in instance
        goes away). Nothing happens when there is none. */
    static void deleteInstance();

    ~SonivoSettings() override;

    /** Writes a stored setting's value text to the settings file. */
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    /** The setting of that key, or null. */
    tvnControllableAPI::Parameter* findParameter (const juce::String& key) const;

    /** The process-wide properties file, opened on first use; when it does not exist yet, the
        keys of a file left in the previous location are copied into it. */
    static juce::PropertiesFile& getPropertiesFile();

    static juce::File getSampleFolder();
    static juce::File getUserbankFolder();
    static void setSampleFolder (const juce::File& folder);
    static void setUserbankFolder (const juce::File& folder);
    static juce::File getExportFolder();

    /** Replaces the previous location of the settings file (where earlier versions kept it);
        an empty file restores the platform's. Takes effect when the properties file is opened
        next. */
    static void setPreviousLocation (const juce::File& file);

    /** Runs the given function inside every later construction (empty to remove); lets a test
        see what code called from the constructor gets. */
    static void setConstructionObserver (std::function<void()> observer);

    tvnControllableHandle::BoolParamDefHandle enablePrelistenSyncOnStartup;
    tvnControllableHandle::BoolParamDefHandle enablePrelistenIntonixSyncOnStartup;
    tvnControllableHandle::BoolParamDefHandle enableMasterRealtimeStretching;
    tvnControllableHandle::BoolParamDefHandle enableMultipleOutputs;
    tvnControllableHandle::BoolParamDefHandle showPadView;
    tvnControllableHandle::BoolParamDefHandle wideVivaroMode;
    tvnControllableHandle::BoolParamDefHandle enableTooltips;
    tvnControllableHandle::FloatParamDefHandle prelistenLevel;
    tvnControllableHandle::FloatParamDefHandle prelistenLevelDb;
    tvnControllableHandle::IntParamDefHandle prelistenOutputBus;
    tvnControllableHandle::StringParamDefHandle renderCacheDirectoryName;
    tvnControllableHandle::FloatParamDefHandle renderCacheMaxSizeGb;
    tvnControllableHandle::FloatParamDefHandle renderCacheMinAvailableGb;
    tvnControllableHandle::IntParamDefHandle guiWidthOnStartup;
    tvnControllableHandle::IntParamDefHandle preferredView;
    tvnControllableHandle::IntParamDefHandle tooltipDelayMs;
    tvnControllableHandle::IntParamDefHandle maxIntonixInstanceCount;
    tvnControllableHandle::BoolParamDefHandle vivroPoolOverlayHelpWasClosedOnce;

private:
    SonivoSettings();

    /** Reads the parameter's stored text, when the file has one, through its converter. */
    void loadSetting (tvnControllableAPI::ParameterDef& parameter);

    /** loadSetting, then listen for changes (message thread) so that they are stored. */
    void loadAndStore (tvnControllableAPI::ParameterDef& parameter);

    juce::Array<tvnControllableAPI::ParameterDef*> storedSettings;
    juce::Array<tvnControllableAPI::ParameterDef*> allSettings;

    static std::atomic<SonivoSettings*> slot;

    JUCE_DECLARE_NON_COPYABLE (SonivoSettings)
};
