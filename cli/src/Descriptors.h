// Descriptors for a scan, which holds many ports open at once: its limit raised towards what the
// system allows, as far as the checks need, and how many checks may then run side by side with a
// margin left, so that a port waits for a descriptor rather than failing for want of one.
#pragma once

#include <cstddef>

// How many of `checks` checks may run at once, at least one; the soft descriptor limit raised
// first where the hard one allows more. Every one where descriptors are not counted (Windows).
std::size_t ChecksAtOnce(std::size_t checks);
