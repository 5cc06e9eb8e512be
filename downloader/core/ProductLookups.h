#pragma once

#include "downloader/webclient/UserProduct.h"

#include <optional>
#include <vector>

/** Lookups in the product list (App::products), in list order; the first match wins. When
    nothing matches each writes its warning line through the framework's logger
    ("WARNING: No product with ID -5") and returns none.

    They keep no state and lock nothing: callers on the message thread and the download thread
    hold the locks that guard the list they pass. The results are copies. */
std::optional<UserProduct> findProductById (const std::vector<UserProduct>& products, long long productId);

std::optional<UserProduct> findProductForSoundBankPackage (const std::vector<UserProduct>& products,
                                                           long long packageId);

std::optional<UserProduct::SoundBankPackage> findSoundBankPackage (const std::vector<UserProduct>& products,
                                                                   long long packageId);
