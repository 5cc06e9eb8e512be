/*
 * Wraps the Regular and Bold font arrays compiled into the program as pointer-and-size pairs,
 * without copying the bytes.
 */
#include "ui/fonts/EmbeddedFonts.h"

#include <SonivoFontData.h>

namespace sonivo::fonts
{
FontData robotoMonoRegular ()
{
    return {SonivoFontData::RobotoMonoRegular_ttf,
            (std::size_t)SonivoFontData::RobotoMonoRegular_ttfSize};
}

FontData robotoMonoBold ()
{
    return {SonivoFontData::RobotoMonoBold_ttf,
            (std::size_t)SonivoFontData::RobotoMonoBold_ttfSize};
}
} // namespace sonivo::fonts
