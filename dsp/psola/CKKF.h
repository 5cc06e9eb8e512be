#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"

class CtvnfCcf_If;

namespace tvnSPAdapter
{
/** Correlator of the PSOLA analysis: cross-correlates a template with a search window of up
    to N/2 frames each and lays the result out so that element N/2 + k holds the lag k
    (template shifted k frames later against the search).

    Lifecycle: init(N) allocates; process never allocates. One thread at a time.
*/
class CKKF : public CtvnfHeapObject
{
public:
    CKKF() = default;
    virtual ~CKKF();
    CKKF (const CKKF&) = delete;
    CKKF& operator= (const CKKF&) = delete;

    /** Returns 0 or 1000001. */
    virtual int init (int size);

    void process (const float* tmpl, const float* search, int count, int n);

    int getSize() const { return size; }
    const float* getOutput() const { return output.data(); }

private:
    int size = 0;
    CtvnfCcf_If* ccf = nullptr;
    Vector<float> templateCopy, searchCopy, output;
};
} // namespace tvnSPAdapter
