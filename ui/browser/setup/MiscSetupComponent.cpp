/*
 * Builds a page of preferences: text markup lays out a tree of named sections, widgets are
 * attached to the sections by path, and a table ties setting names to those paths. The constructor
 * works from the outside in, because a section must exist before a widget can be placed in it:
 * first the rows, then the inside of a composite row, then its widgets. No setting is read or
 * written here; getBindings and findWidget together give what is needed to connect them. Paths are
 * repeated in markup, constructor and table, so renaming a section means changing all of them.
 */
#include "ui/browser/setup/MiscSetupComponent.h"

#include "ui/foundation/toolkit/ComponentFactory.h"
#include "ui/foundation/toolkit/PlatformServices.h"

namespace
{
// Rows whose content holds a label beside a value are arranged horizontally.
const char* const preferencesMarkup =
    "topSpacer relativeHeight=0.025424,\n"
    "GlobalSettingsHeader {Content relativeSize=relativeContentSize},\n"
    "GlobalSettingsWindowSize {Content relativeSize=relativeContentSize arrange=horizontal},\n"
    "GlobalSettingsTooltipOnOff {Content relativeSize=relativeContentSize},\n"
    "GlobalSettingsTooltipDelay {Content relativeSize=relativeContentSize arrange=horizontal},\n"
    "GlobalSettingsWideVivaroMode {Content relativeSize=relativeContentSize},\n"
    "GlobalSettingsRealtimeStretching {Content relativeSize=relativeContentSize},\n"
    "GlobalSettingsMultipleOutputs {Content relativeSize=relativeContentSize},\n"
    "GlobalSettingsLine height=lineSpaceHeight,\n"
    "LibraryBrowserSettingsHeader {Content relativeSize=relativeContentSize},\n"
    "LibraryBrowserSettingsBrowserLevel {Content relativeSize=relativeContentSize arrange=horizontal},\n"
    "LibraryBrowserSettingsPrelistenSyncBpm {Content relativeSize=relativeContentSize},\n"
    "LibraryBrowserSettingsPrelistenSyncIntonix {Content relativeSize=relativeContentSize},\n"
    "LibraryBrowserSettingsLine height=lineSpaceHeight,\n"
    "PerformanceSettingsHeader {Content relativeSize=relativeContentSize},\n"
    "PerformanceSettingsIntonixInstanceLimit {Content relativeSize=relativeContentSize},\n"
    "PerformanceSettingsIntonixInstanceLimitWarning {Content relativeSize=relativeContentSize},\n"
    "PerformanceSettingsLine height=lineSpaceHeight,\n"
    "RenderCacheSettingsHeader {Content relativeSize=relativeContentSize},\n"
    "RenderCacheSettingsCacheDir {Content relativeSize=relativeContentSize},\n"
    "RenderCacheSettingsCacheInput {Content relativeSize=relativeContentSize},\n"
    "RenderCacheSettingsMaxTempFiles {Content relativeSize=relativeContentSize arrange=horizontal},\n"
    "RenderCacheSettingsMinFreeSpace {Content relativeSize=relativeContentSize arrange=horizontal},\n"
    "bottomSpacer relativeHeight = 0.12712";

// Shared by the two render cache size rows. Editor and Slider sit side by side in Value and are
// bound to the same setting.
const char* const cacheSizeMarkup =
    "Label relativeWidth=0.73, Value arrange=horizontal {Editor relativeWidth=0.35, Slider}";

// Values the markup refers to by name, so one entry changes many rows: relativeContentSize sizes
// the Content of every row that has one, and lineSpaceHeight sets the height of the three
// separator rows. The map goes along with the inner markup too, so its names also work there.
const std::map<std::string, std::string> preferencesConstants{
    {"spacerSize", "4"},      {"spacerRowHeight", "<4*spacerSize>"},
    {"minEditorWidth", "65"}, {"valueColumnRelativeWidth", "0.35"},
    {"lineSpaceHeight", "3"}, {"relativeContentSize", "[0.98 0.6]"}};

const juce::Colour fieldBackground (0xff222324);
} // namespace

// Makes a folder picker of the inherited chooser by setting its fields; buttonClicked reads them
// at the moment of the click, so later changes still count. The inherited text editor and button
// are used directly and must exist before this body runs.
MiscSetupComponent::FolderChooser::FolderChooser ()
{
    choosesDirectories = true;
    title = "Select the folder for the temporary render cache files";
    initialLocation = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    textEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textEditor->setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    browseButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    browseButton->setColour (juce::TextButton::buttonColourId, fieldBackground);
}

void MiscSetupComponent::FolderChooser::buttonClicked (juce::Button* button)
{
    if (button != browseButton.get ())
        return;
    tarvon::PlatformServices::ChooserRequest request;
    request.title = title;
    request.initialLocation = initialLocation;
    request.filePatterns = filePatterns;
    request.chooseFolders = choosesDirectories;
    // The answer may arrive after the page has been closed, so the callback holds the chooser
    // weakly and does nothing once it is gone. An empty list changes nothing; of several entries
    // the first counts.
    juce::Component::SafePointer<FolderChooser> safeThis (this);
    tarvon::PlatformServices::get ().chooseFiles (request,
                                                  [safeThis] (const juce::Array<juce::File>& chosen)
                                                  {
                                                      if (safeThis != nullptr && !chosen.isEmpty ())
                                                          safeThis->applyChosenFile (
                                                              chosen.getFirst ());
                                                  });
}

MiscSetupComponent::MiscSetupComponent () : layoutRoot (this)
{
    auto* root = layoutRoot.getContentRoot ();
    root->applyMarkup (preferencesMarkup, preferencesConstants);

    // Lays out the inside of one row; a path that matches no section is skipped silently.
    auto inner = [root] (const char* path, const char* markup)
    {
        if (auto* section = root->findSection (path))
            section->applyMarkup (markup, preferencesConstants);
    };

    ComponentFactory::createLabel (root, "GlobalSettingsHeader/Content", "Global Settings", true);
    ComponentFactory::createLabel (root, "LibraryBrowserSettingsHeader/Content",
                                   "Library Browser Settings", true);
    ComponentFactory::createLabel (root, "PerformanceSettingsHeader/Content",
                                   "Performance Settings", true);
    ComponentFactory::createLabel (root, "RenderCacheSettingsHeader/Content",
                                   "Render Cache Settings", true);

    // Three lines separate four groups; the render cache group comes last and has none after it.
    for (const char* path :
         {"GlobalSettingsLine", "LibraryBrowserSettingsLine", "PerformanceSettingsLine"})
        if (auto* section = root->findSection (path))
            section->attachComponent (new ComponentFactory::LineComponent (), true);

    ComponentFactory::createToggleButton (root, "*/GlobalSettingsRealtimeStretching/Content",
                                          "Enable realtime stretching if master tempo changes");
    ComponentFactory::createToggleButton (root, "*/GlobalSettingsMultipleOutputs/Content",
                                          "Enable multiple outputs");
    if (auto* section = root->findSection ("*/GlobalSettingsMultipleOutputs/Content"))
        section->setVisibility (tarvon::Layout::Visibility::visible);
    ComponentFactory::createToggleButton (
        root, "*/LibraryBrowserSettingsPrelistenSyncBpm/Content",
        "Always enable synchronized BPM playback in library browser");
    ComponentFactory::createToggleButton (
        root, "*/LibraryBrowserSettingsPrelistenSyncIntonix/Content",
        "Always enable synchronized INTONIX playback in library browser");

    inner ("*/PerformanceSettingsIntonixInstanceLimit/Content",
           "Top arrange=horizontal {Label relativeWidth=0.5, Value relativeWidth=0.2}");
    ComponentFactory::createLabel (root,
                                   "*/PerformanceSettingsIntonixInstanceLimit/Content/Top/Label",
                                   "Maximum amount of Intonix instances", false);
    // No choices are passed here; the box can be found again through the maxIntonixInstanceCount
    // entry of getBindings.
    ComponentFactory::createComboBox (
        root, "*/PerformanceSettingsIntonixInstanceLimit/Content/Top/Value");
    ComponentFactory::createLabel (root, "*/PerformanceSettingsIntonixInstanceLimitWarning/Content",
                                   "WARNING: Higher values result in heavy CPU load.", false);

    ComponentFactory::createLabel (root, "*/RenderCacheSettingsCacheDir/Content/",
                                   "Render cache directory", false);
    // The chooser as a whole is attached to the row, so renderCacheDirectoryName is bound to it
    // and not to its text editor.
    if (auto* section = root->findSection ("*/RenderCacheSettingsCacheInput/Content"))
        section->attachComponent (new FolderChooser (), true);

    // Both rows get the same parts. std::pair deduces const char* for each text, so the entries
    // share one type although the strings differ in length, as the braced list requires.
    for (auto [row, text] : {std::pair{"RenderCacheSettingsMaxTempFiles",
                                       "Maximum total size of temporary files in render cache"},
                             std::pair{"RenderCacheSettingsMinFreeSpace",
                                       "Minimum free space left on render cache volume"}})
    {
        const juce::String base = juce::String ("*/") + row + "/Content";
        inner (base.toRawUTF8 (), cacheSizeMarkup);
        ComponentFactory::createLabel (root, base + "/Label", text, false);
        ComponentFactory::createSlider (root, base + "/Value/Slider");
        ComponentFactory::createTextEditor (root, base + "/Value/Editor");
    }

    // Same parts as cacheSizeMarkup, but with a width for the slider as well: 0.35 + 0.4 = 0.75,
    // so a quarter is assigned to neither.
    inner ("*/LibraryBrowserSettingsBrowserLevel/Content",
           "Label relativeWidth=0.31, Value arrange=horizontal {Editor relativeWidth=0.35, Slider "
           "relativeWidth=0.4}");
    ComponentFactory::createLabel (root, "*/LibraryBrowserSettingsBrowserLevel/Content/Label",
                                   "Library browser level", false);
    ComponentFactory::createSlider (root,
                                    "*/LibraryBrowserSettingsBrowserLevel/Content/Value/Slider");
    ComponentFactory::createTextEditor (
        root, "*/LibraryBrowserSettingsBrowserLevel/Content/Value/Editor");

    inner ("*/GlobalSettingsWindowSize/Content",
           "Label relativeWidth=0.3, ComboBox relativeWidth=0.2");
    ComponentFactory::createLabel (root, "*/GlobalSettingsWindowSize/Content/Label",
                                   "Preferred window size", false);
    ComponentFactory::createComboBox (root, "*/GlobalSettingsWindowSize/Content/ComboBox");

    ComponentFactory::createToggleButton (root, "*/GlobalSettingsTooltipOnOff/Content",
                                          "Enable/Disable Tooltips");

    // Two sections are called Label: the outer one holds the caption, the one inside Value stands
    // beside the slider, so only the full path tells them apart. valueColumnRelativeWidth comes
    // from the constants and is 0.35.
    inner (
        "*/GlobalSettingsTooltipDelay/Content",
        "Label relativeWidth=0.2, Value relativeWidth=valueColumnRelativeWidth arrange=horizontal "
        "{Label relativeWidth=0.2, Slider}");
    ComponentFactory::createLabel (root, "*/GlobalSettingsTooltipDelay/Content/Label",
                                   "Tooltip delay", false);
    ComponentFactory::createSlider (root, "*/GlobalSettingsTooltipDelay/Content/Value/Slider");
    // The caption is only a first text: getBindings ties this label, like the slider, to
    // tooltipDelayMs. The returned pointer is used at once, so the markup above must have made the
    // section.
    auto* delayText = ComponentFactory::createLabel (
        root, "*/GlobalSettingsTooltipDelay/Content/Value/Label", "Tooltip delay", false);
    delayText->setJustificationType (juce::Justification::centredRight);
    // A JUCE label hands colours set on it to the text editor it opens, so this concerns the
    // background of that editor, not of the label.
    delayText->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);

    ComponentFactory::createToggleButton (root, "*/GlobalSettingsWideVivaroMode/Content",
                                          "Enable Wide Vivaro Mode");

    // Comes last because setSize triggers a layout, which then finds the sections and widgets in
    // place.
    setSize (600, 400);
}

MiscSetupComponent::~MiscSetupComponent () = default;

// Pairs setting names with widget paths. Names are not unique: four settings have two widgets
// each, such as prelistenLevelDb with slider and editor, which makes 17 entries for 13 settings,
// so a search that stops at the first match misses the second widget. The paths must equal those
// used in the constructor; nothing here compares them.
const std::vector<MiscSetupComponent::Binding>& MiscSetupComponent::getBindings ()
{
    // Built on the first call and shared by all instances, so the returned reference does not
    // depend on any one page.
    static const std::vector<Binding> bindings{
        {"enablePrelistenSyncOnStartup", "*/LibraryBrowserSettingsPrelistenSyncBpm/Content"},
        {"enablePrelistenIntonixSyncOnStartup",
         "*/LibraryBrowserSettingsPrelistenSyncIntonix/Content"},
        {"maxIntonixInstanceCount", "*/PerformanceSettingsIntonixInstanceLimit/Content/Top/Value"},
        {"enableMultipleOutputs", "*/GlobalSettingsMultipleOutputs/Content"},
        {"enableMasterRealtimeStretching", "*/GlobalSettingsRealtimeStretching/Content"},
        {"prelistenLevelDb", "*/LibraryBrowserSettingsBrowserLevel/Content/Value/Slider"},
        {"prelistenLevelDb", "*/LibraryBrowserSettingsBrowserLevel/Content/Value/Editor"},
        {"renderCacheDirectoryName", "*/RenderCacheSettingsCacheInput/Content"},
        {"renderCacheMaxSizeGb", "*/RenderCacheSettingsMaxTempFiles/Content/Value/Slider"},
        {"renderCacheMaxSizeGb", "*/RenderCacheSettingsMaxTempFiles/Content/Value/Editor"},
        {"renderCacheMinAvailableGb", "*/RenderCacheSettingsMinFreeSpace/Content/Value/Slider"},
        {"renderCacheMinAvailableGb", "*/RenderCacheSettingsMinFreeSpace/Content/Value/Editor"},
        {"guiWidthOnStartup", "*/GlobalSettingsWindowSize/Content/ComboBox"},
        {"tooltipDelayMs", "*/GlobalSettingsTooltipDelay/Content/Value/Slider"},
        {"tooltipDelayMs", "*/GlobalSettingsTooltipDelay/Content/Value/Label"},
        {"m_bEnableTooltips", "*/GlobalSettingsTooltipOnOff/Content"},
        {"WideVivaroMode", "*/GlobalSettingsWideVivaroMode/Content"}};
    return bindings;
}

// Null when no section answers to the path. Otherwise the result is whatever the section holds,
// typed only as juce::Component, so the caller has to find out whether it is a slider, a combo
// box, a label or the folder chooser.
juce::Component* MiscSetupComponent::findWidget (const juce::String& path)
{
    auto* section = layoutRoot.getContentRoot ()->findSection (path);
    return section == nullptr ? nullptr : section->getComponent ();
}
