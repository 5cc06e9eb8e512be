#pragma once

class SonivoLibraryItem;
class SoundbankSample;

namespace tvnControllableAPI
{
class Controllable;
}

/** The Intonix analysis preset for a pre-listened or loaded sample, chosen by its
    instrument, and the instrument families whose correction stays off.

    Samples whose instrument abbreviation is one of a fixed list of bass instruments (compared
    exactly, case-sensitive) get sensitivity 0 and a transient factor of 1.1; every other item
    (other instruments, user files, no item) gets sensitivity 0.5 and transient 1.0. Smoothing
    46 and pitch correction 0 are written in every case.

    Threads: any thread; the values go through the parameters' value objects, so ranges and
    listeners apply as for any change made on that thread.
*/

/** Writes the preset for item into the four "intonix." analysis parameters of target (the
    controllable of an Intonix source). A null target does nothing; parameters the target
    lacks are skipped. */
void applyIntonixSettingsForSample (SonivoLibraryItem* item,
                                    tvnControllableAPI::Controllable* target);

/** True when there is no library sample, or when its instrument family is "Drums",
    "Percussion" or "FX" (ignoring case): the correction is kept off for it. */
bool isIntonixExcludedSample (SoundbankSample* sample);
