#pragma once

#include <QWidget>
#include <functional>

namespace tamarel {

// Runs `hacer` once, right after the window that holds `dentro` has drawn its first frame with
// `dentro` on it: work that the first frame does not need waits until the user sees the screen.
// When `dentro` is already on screen it runs on the next turn of the event loop, and a second
// after this call at the latest (a window that starts minimised draws nothing); when `dentro` goes
// first, it never runs.
void despuesDelPrimerCuadro(QWidget* dentro, std::function<void()> hacer);

} // namespace tamarel
