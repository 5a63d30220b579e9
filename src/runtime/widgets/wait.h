// Wait for any key, under a prompt.
//
// The prompt (or "Press any key to continue..." when none is given) is
// written from column 0 of the row below the cursor; at the last row the
// screen scrolls up one row first. Hot keys run while it waits. The key
// that ends the wait is returned (and is the last key).
#pragma once

#include <optional>
#include <source_location>
#include <string>

namespace rt::ui {

// Hot keys see the caller's routine at the line of this call.
int wait_key(const std::optional<std::string>& prompt = std::nullopt,
             std::source_location where = std::source_location::current());

}  // namespace rt::ui
