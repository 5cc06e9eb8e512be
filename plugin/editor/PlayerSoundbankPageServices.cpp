/*
 * Supplies the soundbank page with a filled agreement viewer, which the caller then owns, and with
 * an export that runs as a task.
 */
#include "plugin/editor/PlayerSoundbankPageServices.h"

#include "plugin/editor/LicenseAgreementComponent.h"
#include "plugin/editor/ProductContent.h"
#include "plugin/export/ExportSoundbankTask.h"

std::unique_ptr<juce::Component>
PlayerSoundbankPageServices::createLicenseViewer (const juce::String& heading)
{
    // Acceptance mode adds "CANCEL", so the caller can tell agreement (1) from refusal (0).
    auto viewer = std::make_unique<LicenseAgreementComponent> (true);
    viewer->setContent (heading, productContent::getAgreementText ());
    return viewer;
}

void PlayerSoundbankPageServices::exportSoundbank (SonivoSoundbank& soundbank,
                                                   const juce::File& folder,
                                                   SonivoSampleLibrary& library)
{
    // The task can be a local object because runTask is a modal run.
    ExportSoundbankTask task (soundbank, folder, &library);
    runTask (task);
}
