// Hands commands to the simulated ZUVov library through its control folder
// (ZUVOV_SIM_CONTROL, see sim/README.md). The library deletes a control file only
// after it has run every command in it, so waiting for the file to disappear is
// waiting for the commands to take effect.
#pragma once

#include <string>
#include <vector>

#include "support/wait_until.h"

// Writes `lines` (one JSON command each) as one control file in `dir` and returns
// once the library has taken it: "" then, otherwise the reason. The bound only
// guards against a library that stopped polling; it is not a timing expectation.
std::string hand_over_control_file(const std::string& dir, const std::vector<std::string>& lines,
                                   int bound_ms = kPatienceMs);
