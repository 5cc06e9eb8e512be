#include "dsp/psola/CKKF.h"

#include "dsp/basics/CtvnfCcf_If.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tvnSPAdapter
{
CKKF::~CKKF()
{
    if (ccf != nullptr)
        CtvnfCcf_If::DestroyInstance (ccf);
}

int CKKF::init (int n)
{
    if (n < 4)
        return tvnfErrArgument;
    try
    {
        if (CtvnfCcf_If::CreateInstance (ccf, n / 2, false) != tvnfOk)
            return tvnfErrMemory;
        templateCopy.resize (n);
        searchCopy.resize (n);
        output.resize (n);
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    size = n;
    return tvnfOk;
}

void CKKF::process (const float* tmpl, const float* search, int count, int n)
{
    const int half = size / 2;
    count = std::clamp (count, 1, half);
    n = std::clamp (n, 1, half);
    templateCopy.setZero();
    searchCopy.setZero();
    std::memcpy (templateCopy.data(), tmpl, sizeof (float) * static_cast<std::size_t> (count));
    std::memcpy (searchCopy.data(), search, sizeof (float) * static_cast<std::size_t> (n));
    const int32_t lengths[2] = { count, n };
    // The count + n - 1 raw lags (fewer than N) go into the output from its second element.
    output.setZero();
    ccf->process (output.data() + 1, templateCopy.data(), searchCopy.data(), lengths);
    const int values = count + n - 1;
    tvnfMulConst (output.data() + 1, values, static_cast<float> (size));
    const int k = std::min (count, n);
    // Raw value i (at element 1 + i) is the lag i - (k - 1); move it to element half + lag.
    const int shift = half - k; // destination minus source element
    if (shift != 0)
    {
        std::memmove (output.data() + 1 + shift, output.data() + 1, sizeof (float) * static_cast<std::size_t> (values));
        std::fill (output.data(), output.data() + 1 + shift, 0.0f);
    }
    else
    {
        output[0] = 0.0f;
    }
    std::fill (output.data() + 1 + shift + values, output.data() + size, 0.0f);
}
} // namespace tvnSPAdapter
