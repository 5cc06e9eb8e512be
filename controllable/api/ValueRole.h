#pragma once

namespace tvnControllableAPI
{
/** The role of a value object or value list within its parameter.

    Every value and list is created with one of these numbers and keeps it for life; the
    parameter and the value code compare against them (for example, minimum and maximum are
    never clamped against themselves).
*/
namespace ValueRole
{
    enum
    {
        current = 1,
        valueList = 2,
        defaultValue = 3,
        minimum = 4,
        maximum = 5,
        choices = 6
    };
} // namespace ValueRole
} // namespace tvnControllableAPI
