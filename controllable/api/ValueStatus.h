#pragma once

namespace tvnControllableAPI
{
/** Statuses that value setters return beside 0 (success), -1 (refused by a computed value or
    a forwarding list) and 1 (not found, or a converter that cannot read its input).

    A caller that reads values from outside (state files, settings, host automation) passes
    a non-zero status on as "refused": the value kept what it held.
*/
namespace ValueStatus
{
    enum
    {
        /** A float value was given NaN or an infinity (or its modifier made one): nothing was
            stored. Ints refuse the same when they are set from such a double. */
        notFinite = 2
    };
} // namespace ValueStatus
} // namespace tvnControllableAPI
