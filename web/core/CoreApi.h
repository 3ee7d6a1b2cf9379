#pragma once

// What the web page asks of the core, each call a JSON answer in the core's words; Bindings.cpp
// hands them to JavaScript, and the fuzz target calls them as the page does.

#include <cstdint>
#include <span>
#include <string>

namespace core {

std::string Describe();
std::string ChooseKindOf(const std::string& name, const std::string& firstBytes);
std::string CheckSize(const std::string& name, double size);
std::string OpenState(const std::string& name, const std::string& kindName,
                      const std::string& bytes);
// The page's save: prepare (a refusal, or the changes and their bytes), then, where it writes
// the file itself, checkBeforeWrite with what the file holds, its write, and written.
std::string Prepare(const std::string& edits, bool wholePages);
std::span<const std::uint8_t> PreparedBytes();
std::string CheckBeforeWrite(const std::string& heldNow);
std::string Written();
std::string RunQuickAction(int place);
// The open state's bytes, none before a state is open; valid until the next call.
std::span<const std::uint8_t> StateBytes();

} // namespace core
