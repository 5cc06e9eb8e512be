#pragma once

#include "downloader/core/App.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrova::test
{
/** An application object over the test's HOME, with a facade that reaches nothing and a
    schema update without a window; views that take the application get this one. */
class WithApp : public ::testing::Test
{
protected:
    void SetUp () override;
    void TearDown () override;

    std::unique_ptr<App> app;
};
} // namespace kestrova::test
