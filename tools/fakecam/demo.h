// The demo card: three days of small recordings and snapshots up to a given day.
#pragma once

#include <QDate>

#include <filesystem>

namespace camsd::fakecam {

// Adds whatever of the demo card is missing below dir (an existing card is reused, files are
// never rewritten). Throws std::runtime_error when a folder or file cannot be made.
void fillDemoCard(const std::filesystem::path& dir, const QDate& lastDay);

} // namespace camsd::fakecam
