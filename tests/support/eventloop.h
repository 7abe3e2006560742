#pragma once
#include <chrono>
#include <functional>

namespace camsd {

// Runs the event loop until done() holds; false when the generous bound passed first.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

} // namespace camsd
