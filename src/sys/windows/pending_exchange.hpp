#pragma once
// The WinHTTP exchange under way, for Ctrl-C: WinHTTP's calls block (the wait for a slow server's answer
// among them) and only closing the request's handle ends such a wait from another thread.

namespace pressby::sys::windows {

// Closes the request handle of the exchange under way, if any: its blocked call returns at once with
// a failure. Safe from the console's control thread.
void cancel_pending_exchange() noexcept;

}  // namespace pressby::sys::windows
