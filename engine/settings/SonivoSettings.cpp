/*
 * Builds the process's one settings object and ties its parameters to the keys of a properties
 * file. getInstance publishes the object through an atomic slot; the constructor gives each stored
 * parameter its default and limits, loads the stored text over the default and then listens, so a
 * later change goes through parameterChanged into the file. The file lives in a slot of its own
 * under a second lock, because the static folder functions use it without a settings object.
 * settingsMutex is taken before fileMutex, as the constructor opens the file; code holding
 * fileMutex must not call getInstance.
 */
#include "engine/settings/SonivoSettings.h"

#include "controllable/lib/DecibelValueConverter.h"
#include "controllable/lib/DecibelValueModifier.h"
#include "controllable/lib/InversionValueModifier.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"
#include "controllable/toolbox/CategoryLogger.h"
#include "controllable/toolbox/SaveLeftovers.h"
#include "controllable/toolbox/SettingsFileGuard.h"
#include "engine/settings/OutputBusValueConverter.h"
#include "engine/settings/PlayerFolders.h"
#include "engine/settings/SettingsFileLocation.h"
#include "engine/settings/SettingsValueConverters.h"

#include <cmath>

using namespace tvnControllableAPI;
using namespace tvnControllableLib;

namespace
{
// Guards creation of the settings object (recursive: a re-entrant call on the constructing
// thread must reach the creating flag instead of dead-locking).
juce::CriticalSection& settingsMutex()
{
    static juce::CriticalSection mutex;
    return mutex;
}

// Read and written under settingsMutex only. Other threads wait at that lock during a
// construction, so a caller that finds true here is the constructing thread itself.
bool creating = false;

// The properties file and the previous-location override, under their own lock: the folder
// functions may open the file before any settings object exists.
juce::CriticalSection& fileMutex()
{
    static juce::CriticalSection mutex;
    return mutex;
}

std::unique_ptr<juce::PropertiesFile>& propertiesFileSlot()
{
    static std::unique_ptr<juce::PropertiesFile> file;
    return file;
}

juce::File& previousLocationOverride()
{
    static juce::File file;
    return file;
}

std::function<void()>& constructionObserver()
{
    static std::function<void()> observer;
    return observer;
}

ParameterDef* asDef (Parameter* parameter)
{
    auto* def = dynamic_cast<ParameterDef*> (parameter);
    jassert (def != nullptr);
    return def;
}

juce::File storedFolder (const juce::String& key, const juce::File& fallback)
{
    // A missing key gives an empty text, which counts as not absolute and so ends in the fallback
    // too.
    const auto path = SonivoSettings::getPropertiesFile().getValue (key);
    // A relative or empty text names no folder; juce::File needs a full path.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : fallback;
}

void storeFolder (const juce::String& key, const juce::File& folder)
{
    auto& file = SonivoSettings::getPropertiesFile();
    file.setValue (key, folder.getFullPathName());
    // Writes the file now instead of waiting for the delayed save, together with any other change
    // still pending.
    file.saveIfNeeded();
}

constexpr std::initializer_list<int> intonixInstanceCounts { 4, 6, 8, 10, 12, 14, 16, 20, 24, 32 };
} // namespace

std::atomic<SonivoSettings*> SonivoSettings::slot { nullptr };

SonivoSettings* SonivoSettings::getInstance()
{
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished object.
    if (auto* settings = slot.load (std::memory_order_acquire))
        return settings;

    const juce::ScopedLock lock (settingsMutex());
    if (auto* settings = slot.load (std::memory_order_acquire))
        return settings;
    // The lock is recursive, so a nested call from the constructor arrives here; without the null
    // it would build a second object inside the first.
    if (creating)
        return nullptr;

    creating = true;
    try
    {
        auto* settings = new SonivoSettings();
        slot.store (settings, std::memory_order_release);
        creating = false;
        return settings;
    }
    catch (...)
    {
        // Cleared before the exception leaves, or every later call would get null and no object
        // could be built.
        creating = false;
        throw;
    }
}

void SonivoSettings::deleteInstance()
{
    // Held until the destructor is done: a getInstance on another thread waits, and its new object
    // reads the file after the pending changes were written.
    const juce::ScopedLock lock (settingsMutex());
    delete slot.exchange (nullptr, std::memory_order_acq_rel);
}

// Members are initialised in the order of their declaration, so the two forwarding parameters must
// stay declared after enableMasterRealtimeStretching and prelistenLevel, whose def they are
// created from. For each stored setting the body sets default, limits, choices and converter first
// and calls loadAndStore last: a missing key then leaves the default, and a stored text is read
// with the converter already in place.
SonivoSettings::SonivoSettings()
    : enablePrelistenSyncOnStartup ("enablePrelistenSyncOnStartup"),
      enablePrelistenIntonixSyncOnStartup ("enablePrelistenIntonixSyncOnStartup"),
      enableMasterRealtimeStretching ("enableMasterRealtimeStretching"),
      enableMultipleOutputs (asDef (enableMasterRealtimeStretching.def->createForwardingParameter ("enableMultipleOutputs", nullptr))),
      showPadView ("showPadView"),
      wideVivaroMode ("WideVivaroMode"),
      enableTooltips ("m_bEnableTooltips"),
      prelistenLevel ("prelistenLevel"),
      prelistenLevelDb (asDef (prelistenLevel.def->createForwardingParameter ("prelistenLevelDb", nullptr))),
      prelistenOutputBus ("prelistenOutputBus"),
      renderCacheDirectoryName ("renderCacheDirectoryName"),
      renderCacheMaxSizeGb ("renderCacheMaxSizeGb"),
      renderCacheMinAvailableGb ("renderCacheMinAvailableGb"),
      guiWidthOnStartup ("guiWidthOnStartup"),
      preferredView ("preferredView"),
      tooltipDelayMs ("tooltipDelayMs"),
      maxIntonixInstanceCount ("maxIntonixInstanceCount"),
      vivroPoolOverlayHelpWasClosedOnce ("vivroPoolOverlayHelpWasClosedOnce")
{
    for (auto* type : std::initializer_list<ParameterType*> { ParameterTypeBool::instance.get(), ParameterTypeFloat::instance.get(),
                                                              ParameterTypeInt::instance.get(), ParameterTypeString::instance.get() })
        type->startAsyncUpdates(); // changes made off the message thread still reach the file

    // Runs while creating is still true and slot is empty, so a getInstance call made by the
    // observer returns null.
    if (auto& observer = constructionObserver())
        observer();

    for (auto* handle : { &enablePrelistenSyncOnStartup, &enablePrelistenIntonixSyncOnStartup, &enableMasterRealtimeStretching })
    {
        handle->defaultValue.set (false);
        loadAndStore (*handle->def);
    }
    // Shows the opposite of enableMasterRealtimeStretching, whose default false thus reads as true
    // here. It goes into allSettings alone: findParameter finds it, yet no key is loaded or
    // written, as the file already holds the source value.
    enableMultipleOutputs.def->setModifier (new InversionValueModifier());
    allSettings.add (enableMultipleOutputs.def);

    // -3 dB as a single-precision gain.
    prelistenLevel.defaultValue.set ((double) std::pow (10.0f, -0.15f));
    loadAndStore (*prelistenLevel.def);

    // A second view of prelistenLevel, again without a key. Its limits of -30 and 3 are in
    // decibels and belong to this view, while prelistenLevel itself holds the gain.
    prelistenLevelDb.def->setModifier (new DecibelValueModifier (10.0, 20.0, 1.0, -300.0));
    prelistenLevelDb.def->setConverter (new DecibelValueConverter (" dB", 2, true, 1.0, "-inf", -300.0));
    prelistenLevelDb.minimum.set (-30.0);
    prelistenLevelDb.maximum.set (3.0);
    allSettings.add (prelistenLevelDb.def);

    for (int bus = 0; bus < 16; ++bus)
        prelistenOutputBus.choices.add (bus);
    prelistenOutputBus.defaultValue.set (0);
    prelistenOutputBus.def->setConverter (new OutputBusValueConverter());
    loadAndStore (*prelistenOutputBus.def);

    showPadView.defaultValue.set (true);
    loadAndStore (*showPadView.def);
    wideVivaroMode.defaultValue.set (false);
    loadAndStore (*wideVivaroMode.def);
    enableTooltips.defaultValue.set (true);
    loadAndStore (*enableTooltips.def);

    // Stored as a full path text. The default is worked out anew at each construction and enters
    // the file only through a change.
    renderCacheDirectoryName.defaultValue.set (getPlayerDocumentsFolder().getChildFile ("RenderCache").getFullPathName());
    loadAndStore (*renderCacheDirectoryName.def);

    for (auto [handle, defaultGb] : { std::pair { &renderCacheMaxSizeGb, 4.0 }, std::pair { &renderCacheMinAvailableGb, 1.0 } })
    {
        handle->defaultValue.set (defaultGb);
        handle->minimum.set (0.5);
        handle->maximum.set (10.0);
        handle->def->setConverter (new GigaByteValueConverter());
        loadAndStore (*handle->def);
    }

    guiWidthOnStartup.defaultValue.set (588);
    for (int width : { 504, 588, 672, 756 })
        guiWidthOnStartup.choices.add (width);
    guiWidthOnStartup.def->setConverter (new GuiWidthValueConverter());
    loadAndStore (*guiWidthOnStartup.def);

    preferredView.defaultValue.set (1);
    for (int view : { 0, 1 })
        preferredView.choices.add (view);
    loadAndStore (*preferredView.def);

    tooltipDelayMs.defaultValue.set (1000);
    tooltipDelayMs.minimum.set (50);
    tooltipDelayMs.maximum.set (4000);
    tooltipDelayMs.def->setConverter (new TooltipDelayValueConverter());
    loadAndStore (*tooltipDelayMs.def);

    // The default is the smallest entry of intonixInstanceCounts, so a change to that list has to
    // keep 4 or move the default with it.
    maxIntonixInstanceCount.defaultValue.set (4);
    for (int count : intonixInstanceCounts)
        maxIntonixInstanceCount.choices.add (count);
    loadAndStore (*maxIntonixInstanceCount.def);

    vivroPoolOverlayHelpWasClosedOnce.defaultValue.set (false);
    loadAndStore (*vivroPoolOverlayHelpWasClosedOnce.def);
}

SonivoSettings::~SonivoSettings()
{
    // Comes first: a change reported after the reset below would reach parameterChanged, whose
    // getPropertiesFile call would open the file again.
    for (auto* parameter : storedSettings)
        parameter->removeListener (this, false);

    {
        const juce::ScopedLock lock (fileMutex());
        propertiesFileSlot().reset(); // writes pending changes
    }

    // deleteInstance has emptied the slot before it deletes, so nothing is exchanged then. For an
    // object deleted directly the slot is cleared here, and the comparison leaves a different
    // object's pointer alone.
    auto* self = this;
    slot.compare_exchange_strong (self, nullptr, std::memory_order_acq_rel);

    for (auto* type : std::initializer_list<ParameterType*> { ParameterTypeBool::instance.get(), ParameterTypeFloat::instance.get(),
                                                              ParameterTypeInt::instance.get(), ParameterTypeString::instance.get() })
        type->stopAsyncUpdates();
}

void SonivoSettings::loadSetting (ParameterDef& parameter)
{
    auto& file = getPropertiesFile();
    // A missing key keeps the default exactly (a text round trip could round it).
    if (! file.containsKey (parameter.getName()))
        return;
    const auto text = file.getValue (parameter.getName());
    auto* value = parameter.getValue();
    if (value->setFromString (text) != 0)
    {
        // The setting keeps its default; the file keeps the text until the setting changes.
        static const CategoryLogger logger ("SonivoSettings");
        logger.log (CategoryLogger::warn, parameter.getName() + ": refused the stored value \""
                                              + text + "\", kept \"" + value->toString() + "\"");
    }
}

void SonivoSettings::loadAndStore (ParameterDef& parameter)
{
    // Loading comes before listening, so taking over the stored value is not itself recorded as a
    // change to be written back.
    loadSetting (parameter);
    parameter.addListener (this, false);
    storedSettings.add (&parameter);
    allSettings.add (&parameter);
}

void SonivoSettings::parameterChanged (const Parameter::Ptr& parameter)
{
    // Compares pointers, not names, so a parameter outside storedSettings writes nothing. setValue
    // changes the properties in memory; the file's own delayed save brings them to disk.
    if (parameter != nullptr && storedSettings.contains (asDef (parameter.get())))
        getPropertiesFile().setValue (parameter->getName(), parameter->getValue()->toString());
}

Parameter* SonivoSettings::findParameter (const juce::String& key) const
{
    for (auto* parameter : allSettings)
        if (parameter->getName() == key)
            return parameter;
    return nullptr;
}

juce::PropertiesFile& SonivoSettings::getPropertiesFile()
{
    // Held through the whole opening, so that two threads making the first call cannot both open
    // the file and copy the old keys.
    const juce::ScopedLock lock (fileMutex());
    auto& file = propertiesFileSlot();
    if (file != nullptr)
        return *file;

    auto options = SettingsFileLocation::makeOptions();
    auto currentFile = SettingsFileLocation::getCurrentFile();
    // The framework parses an XML settings file without bounds: a hostile one is set aside
    // first (or, when it cannot be, not opened, and the settings live in memory this time).
    static const CategoryLogger logger ("SonivoSettings");
    const auto guard = SettingsFileGuard::prepare (currentFile);
    if (guard.message.isNotEmpty())
        logger.log (CategoryLogger::warn, guard.message);
    // A save killed before its end leaves its work file beside the settings file for good.
    for (const auto& leftover : SaveLeftovers::removeFor (currentFile))
        logger.log (CategoryLogger::info,
                    "Removed the work file of an interrupted save " + leftover.getFullPathName().quoted());
    if (guard.mustNotOpen)
    {
        options.doNotSave = true;
        currentFile = juce::File();
    }
    file = std::make_unique<juce::PropertiesFile> (currentFile, options);

    // Opening a PropertiesFile creates nothing on disk, so the test still tells whether a settings
    // file was there. A file refused by the guard skips the copy.
    if (! guard.mustNotOpen && (currentFile == juce::File() || ! currentFile.existsAsFile()))
    {
        const auto previous = previousLocationOverride() != juce::File() ? previousLocationOverride()
                                                                         : SettingsFileLocation::getPreviousFile();
        const auto previousGuard = SettingsFileGuard::prepare (previous);
        if (previousGuard.message.isNotEmpty())
            logger.log (CategoryLogger::warn, previousGuard.message);
        if (previous.existsAsFile() && ! previousGuard.mustNotOpen)
        {
            auto previousOptions = options;
            previousOptions.doNotSave = true; // the old file stays as it is
            juce::PropertiesFile old (previous, previousOptions);
            const juce::ScopedLock oldLock (old.getLock());
            // The two arrays are references into old, read side by side by index: value i belongs
            // to key i.
            const auto& keys = old.getAllProperties().getAllKeys();
            const auto& values = old.getAllProperties().getAllValues();
            for (int i = 0; i < keys.size(); ++i)
                file->setValue (keys[i], values[i]);
        }
    }
    return *file;
}

juce::File SonivoSettings::getSampleFolder()
{
    return storedFolder ("sampleFolder", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

juce::File SonivoSettings::getUserbankFolder()
{
    return storedFolder ("userbankFolder", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

void SonivoSettings::setSampleFolder (const juce::File& folder)
{
    storeFolder ("sampleFolder", folder);
}

void SonivoSettings::setUserbankFolder (const juce::File& folder)
{
    storeFolder ("userbankFolder", folder);
}

juce::File SonivoSettings::getExportFolder()
{
    const auto folder = storedFolder ("exportFolder", getPlayerDocumentsFolder().getChildFile ("ExportedLoops"));
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

void SonivoSettings::setPreviousLocation (const juce::File& file)
{
    const juce::ScopedLock lock (fileMutex());
    previousLocationOverride() = file;
}

void SonivoSettings::setConstructionObserver (std::function<void()> observer)
{
    // The lock that getInstance holds during construction, so another thread cannot swap the
    // observer while it runs.
    const juce::ScopedLock lock (settingsMutex());
    constructionObserver() = std::move (observer);
}
