#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

/** Look and feel of the master gain value label: only its colours differ from the product look
    and feel. Owned by the view that sets it on its label; message thread only. */
class MasterGainLabel : public SonivoLookAndFeel
{
public:
    MasterGainLabel ();
};
