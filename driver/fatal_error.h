// A failure that ends the run: thrown wherever it is found, caught by the run
// sequence, which shows the message as it stands and ends with status 1.
#pragma once

#include <stdexcept>

namespace tarnex {

struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace tarnex
