#pragma once

#include "dsp/stretch/CPhaseVocoderV3.h"

/** The lighter twin of CPhaseVocoderV3, used by the mobile core: the same five-step frame
    protocol and phase locking to peaks, without side input, time-weighted transform, onset
    shift or held magnitudes. Its windows are Hamming squared (cubed at factors of 1.5 and
    more) for analysis and synthesis, its output is normalised by a fixed gain table rebuilt
    at every hop change, its classifier only looks at spectral flux (onsets get their peaks'
    phases reset), and it passes the input through whenever the previous factor is 1.0.

    Lifecycle and threading as CPhaseVocoderV3: init -> reset -> setParameters -> steps; no
    allocation after init; one thread at a time.
*/
class CPhaseVocoderV3mobile : private CPhaseVocoderV3
{
public:
    using TvnTransientState_t = tvnfTransientState;

    CPhaseVocoderV3mobile() : CPhaseVocoderV3 (true) {}
    ~CPhaseVocoderV3mobile() override = default;

    using CPhaseVocoderV3::getNumPeaks;
    using CPhaseVocoderV3::getNumSteps;
    using CPhaseVocoderV3::getAnalysisWindow;
    using CPhaseVocoderV3::getSynthesisWindow;
    using CPhaseVocoderV3::init;
    using CPhaseVocoderV3::isBypassed;
    using CPhaseVocoderV3::reset;
    using CPhaseVocoderV3::setNumBins;
    using CPhaseVocoderV3::setParameters;
    using CPhaseVocoderV3::setPerBinMode;
    using CPhaseVocoderV3::getTransientState;
    using CPhaseVocoderV3::operator new;
    using CPhaseVocoderV3::operator delete;

    /** One step of the frame protocol (see CPhaseVocoderV3::process); returns the synthesis hop. */
    int process (float** in, float** out, int step) { return CPhaseVocoderV3::process (in, nullptr, out, step); }
};
