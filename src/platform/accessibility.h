#pragma once
// What screen readers need from the window before any of it exists: the browser engine's pages
// in the accessibility tree, and the program's windows as frames.

namespace camsd {

// Called before the first browser pane or window is made: the engine decides once, as it starts,
// whether its pages are read out, and leaves them out on Linux unless told otherwise. A value the
// user set in the environment stays.
void enableAccessibility();

} // namespace camsd
