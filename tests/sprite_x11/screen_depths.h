// The depths of the private X screens the pixel tests draw on: a test of
// the screen is a TEST_P on a suite of TestWithParam<int> (the depth),
// instantiated with screenDepths and named by depthName, so that each case
// reads Suite.Case/At16Bits or Suite.Case/At24Bits.
#pragma once
#include <gtest/gtest.h>
#include <string>

inline const auto screenDepths = ::testing::Values(16, 24);

inline std::string depthName(const ::testing::TestParamInfo<int>& info)
{
    return "At" + std::to_string(info.param) + "Bits";
}
