// A test case that runs in the environment of tests/support/env_fixture.h,
// started before each test and stopped after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/env_fixture.h"

class EnvTest : public ::testing::Test {
protected:
    explicit EnvTest(envfix::Setup s) : setup_(std::move(s)) {}

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(envfix::start(setup_, &error)) << error;
    }
    void TearDown() override { envfix::stop(); }

    envfix::Setup setup_;
};
