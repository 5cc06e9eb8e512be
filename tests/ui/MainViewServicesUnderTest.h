#pragma once

#include "engine/core/SonivoEngine.h"
#include "engine/settings/SonivoSettings.h"
#include "tests/ui/TestPlayerServices.h"
#include "ui/player/EngineViewServices.h"

#include <memory>
#include <string>

// The main view's tests run twice: over the stand-in services of plain parameters and over
// the real engine with the process-wide settings.
namespace mainViewTest
{
enum class Engine
{
    standIn,
    real
};

inline std::string engineName (const testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::real ? "RealEngine" : "StandInEngine";
}

/** The services a main view is built over, with the settings set through the parameters the
    view listens to. Both kinds start from the same settings: width 672, tooltips on with a
    700 ms delay, both screens preferred. */
class ServicesUnderTest
{
public:
    virtual ~ServicesUnderTest () = default;
    virtual PlayerViewServices& get () = 0;

    tvnControllableAPI::Parameter& setting (const char* name)
    {
        auto* parameter = get ().findSetting (name);
        if (parameter == nullptr)
            throw std::runtime_error (std::string ("no setting ") + name);
        return *parameter;
    }

    void setInt (const char* name, int value) { setting (name).getValue ()->setAsInt (value); }
    void setBool (const char* name, bool value) { setting (name).getValue ()->setAsBool (value); }

    tvnControllableAPI::Parameter* findInEngine (const juce::String& path)
    {
        return get ().getControllable ().findParameter (path);
    }

protected:
    void startFromCommonSettings ()
    {
        setInt ("guiWidthOnStartup", 672);
        setInt ("tooltipDelayMs", 700);
        setBool ("m_bEnableTooltips", true);
        setInt ("preferredView", 1);
    }
};

class StandInServices : public ServicesUnderTest
{
public:
    StandInServices () { startFromCommonSettings (); }
    PlayerViewServices& get () override { return services; }
    TestPlayerServices services;
};

/** An engine over no sample library, the process settings object (its file in the tests'
    temporary home) and an instance's two managers. */
class RealEngineServices : public ServicesUnderTest
{
public:
    RealEngineServices () { startFromCommonSettings (); }
    ~RealEngineServices () override { startFromCommonSettings (); }
    PlayerViewServices& get () override { return services; }

    SonivoEngine::Ptr engine{new SonivoEngine (nullptr)};
    juce::UndoManager undoManager;
    juce::ApplicationCommandManager commandManager;
    EngineViewServices services{*engine, undoManager, commandManager};
};

inline std::unique_ptr<ServicesUnderTest> makeServices (Engine engine)
{
    if (engine == Engine::real)
        return std::make_unique<RealEngineServices> ();
    return std::make_unique<StandInServices> ();
}
} // namespace mainViewTest
