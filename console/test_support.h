// test_support.h: small helpers shared by the tests of the library and the programs.
#pragma once

#include <cstdint>
#include <functional>

#include "console/errors.h"

namespace console {

// The number of the RunTimeError that action raises, or 0 when it raises none.
inline std::uint16_t errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RunTimeError& error) {
        return error.errorNumber;
    }
    return 0;
}

}  // namespace console
