// The keyboard focus, where the program has to move it itself.
#pragma once

namespace blrqt::x11 {

// Takes the keyboard focus away from whichever window has it: keys go nowhere until the window
// manager or the user gives it to a window again.
void DropInputFocus();

}  // namespace blrqt::x11
