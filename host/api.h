// Symbol visibility of the host interfaces.
//
// The server is a loadable object that hides everything but its four entry
// points, while the host library lives in a shared object of its own. The
// interface classes and the host library's functions stay visible so that
// both sides agree on their type identity.
#pragma once

#if defined(_WIN32)
#define HOST_API
#else
#define HOST_API __attribute__((visibility("default")))
#endif
