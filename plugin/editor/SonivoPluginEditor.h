#pragma once

#include "engine/core/SonivoEngine.h"
#include "plugin/editor/MainApplicationCommandTarget.h"
#include "ui/player/SonivoBoundsConstrainer.h"
#include "ui/player/SonivoPlayerGUI.h"

#include <juce_audio_processors/juce_audio_processors.h>

class SonivoPluginProcessor;

/** The window the host opens for one player instance. It shows no view of its own: the
    instance's main component, which lives as long as the instance, becomes its only child;
    the main component's size decides the window's size (through the size rule it applies
    with this editor's constrainer, and a listener that follows its resizes). The editor takes
    keyboard focus once it and the main component are on screen, is the command target of the
    player and the container in which drags between the main component's children run.

    Lifecycle: created by the processor's createEditor whenever the host opens the window and
    deleted by the host. The destructor hands the main component back to the instance
    (removed, not deleted), clears the main component's pointer to this constrainer and stops
    pre-listening.
    Threads: message thread only. */
class SonivoPluginEditor : public juce::AudioProcessorEditor,
                           public juce::DragAndDropContainer,
                           public MainApplicationCommandTarget,
                           public juce::Timer
{
public:
    /** Follows the main component's size; forgets the editor once its deletion began. */
    class MainComponentResizeListener : public juce::ComponentListener
    {
    public:
        MainComponentResizeListener (SonivoPluginEditor* editor, juce::Component* mainComponent);
        ~MainComponentResizeListener () override;

        void componentMovedOrResized (juce::Component& component, bool wasMoved,
                                      bool wasResized) override;

        SonivoPluginEditor* editor;
        juce::Component::SafePointer<juce::Component> mainComponent;
    };

    SonivoPluginEditor (SonivoPluginProcessor& processor, SonivoPlayerGUI& gui);
    ~SonivoPluginEditor () override;

    void paint (juce::Graphics& g) override;
    void resized () override;
    void timerCallback () override;

    /** The creation function the processor's createEditor calls. */
    static juce::AudioProcessorEditor* create (SonivoPluginProcessor& processor);

    SonivoPlayerGUI::Ptr gui;
    SonivoEngine::Ptr engine;
    SonivoPlayerInstance* playerInstance;
    std::unique_ptr<SonivoBoundsConstrainer> boundsConstrainer;

private:
    MainComponentResizeListener* resizeListener = nullptr;
};
