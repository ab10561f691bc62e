#pragma once

#include "Session/ReduceMotionSource.h"

// The desktop's animation switch, set by the test.
class FakeReduceMotionSource : public ReduceMotionSource
{
    Q_OBJECT
public:
    using ReduceMotionSource::ReduceMotionSource;
    using ReduceMotionSource::setReducesMotion;
};
