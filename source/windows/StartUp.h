#pragma once
// Start-up as the program runs it, for its entry point and for whoever times it.

// Runs the entry procedure (Main) with the main window: built while the repository's key is
// derived, shown once the repository is open, dropped when start-up is refused. False when
// start-up was refused; the program then ends.
[[nodiscard]] bool StartProgram();
