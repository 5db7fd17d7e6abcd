#pragma once
// An address alias on the loopback link ("lo:<n>", 127.<n>.0.1), put on and taken off through
// the classic interface calls, so a test can make the kernel report a change of the host's
// addresses. Tests that may run at once take different numbers. Needs the network admin
// right: false when the caller may not change links.
bool set_loopback_alias(int number, bool up);
