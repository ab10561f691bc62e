#pragma once

#include "Session/ReduceMotionSource.h"

// The desktop's animation switch, set by the test.
class FakeReduceMotionSource : public ReduceMotionSource
{
public:
    using ReduceMotionSource::ReduceMotionSource;
    using ReduceMotionSource::setReducesMotion;
};
