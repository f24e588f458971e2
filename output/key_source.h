// Where the input chain's key reader finds the pressed inputs of a frame: the DirectInput
// device on Windows, a fake in the tests.
#pragma once

#include "output/key_code.h"

#include <vector>

namespace vorlan::output {

class KeySource {
public:
    // The pressed list of the last poll.
    virtual const std::vector<KeyEntry>& Keys() const = 0;
    // Forgets every held input, so that nothing reads as pressed until the next poll.
    virtual void Clear() = 0;

protected:
    ~KeySource() = default;
};

} // namespace vorlan::output
