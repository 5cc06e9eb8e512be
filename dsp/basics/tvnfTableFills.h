#pragma once

/** The two fills of the routine table. tvnfInit chooses between them; tests call them
    directly to run both back ends through the same entry points. Each also sets the level
    that tvnfGetInitLevel reports (0 or 10) and marks the library initialised.
    Not thread-safe: call only while no other thread uses the table.
*/
void tvnfInstallGenericTable();
void tvnfInstallAcceleratedTable();

/** Power-of-two rounding shared by the size checks: with b the bit length of x, 2^(b-1) when
    x is exactly that, otherwise 2^b. Returns 1 for x <= 1. */
int tvnfNextPowerOfTwo (int x);
bool tvnfIsPowerOfTwo (int x);
