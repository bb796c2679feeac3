// Symbol visibility of the component runtime.
//
// The runtime is a shared object of its own that hosts and server objects
// both load; server objects are built with hidden visibility, so what they
// use from the runtime is marked visible here.
#pragma once

#if defined(_WIN32)
// A Windows library exports all its functions (the linker's default when
// none is marked); a server object lists its four in a definition file.
#define COM_API
#else
#define COM_API __attribute__((visibility("default")))
#endif

// The calling convention of a server object's four entry points: the
// system's standard one for them on 32-bit Windows.
#if defined(_WIN32)
#define COM_STDCALL __stdcall
#else
#define COM_STDCALL
#endif
