// A test whose decoders' log records are of no interest: they go nowhere
// while it runs.
#pragma once

#include <gtest/gtest.h>

#include "HostLog.h"

class QuietLogTest : public testing::Test {
 protected:
  void SetUp() override { hostlog::setSink(hostlog::Sink::Discard); }
  void TearDown() override { hostlog::setSink(hostlog::Sink::Stderr); }
};
