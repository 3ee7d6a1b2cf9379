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
std::string Apply(const std::string& edits, bool wholePages);
std::string RunQuickAction(int place);
std::string CheckUnchanged(const std::string& name, const std::string& heldNow,
                           const std::string& saved);
// The open state's bytes, none before a state is open; valid until the next call.
std::span<const std::uint8_t> StateBytes();

} // namespace core
