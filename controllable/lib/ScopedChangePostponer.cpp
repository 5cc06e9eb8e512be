#include "controllable/lib/ScopedChangePostponer.h"

#include "controllable/lib/PostponingChangeListenerStrategy.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

ScopedChangePostponer::~ScopedChangePostponer()
{
    release();
}

void ScopedChangePostponer::add (Parameter* parameter)
{
    jassert (! parameters.contains (parameter));
    previousStrategies.add (parameter->getChangeListenerStrategy());
    parameters.add (parameter);
    parameter->setChangeListenerStrategy (new PostponingChangeListenerStrategy (parameter));
}

void ScopedChangePostponer::release()
{
    juce::ReferenceCountedArray<ChangeListenerStrategy> holding;
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters.getObjectPointerUnchecked (i);
        holding.add (parameter->getChangeListenerStrategy());
        parameter->setChangeListenerStrategy (previousStrategies.getObjectPointerUnchecked (i));
    }
    previousStrategies.clear();
    parameters.clear();

    // Postponing strategies report as they die; dropping the holding list from its end makes
    // the reports arrive after every strategy is restored, in reverse order of addition.
    while (! holding.isEmpty())
        holding.removeLast();
}
} // namespace tvnControllableLib
