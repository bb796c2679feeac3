// Symbol visibility of the component runtime.
//
// The runtime is a shared object of its own that hosts and server objects
// both load; server objects are built with hidden visibility, so what they
// use from the runtime is marked visible here.
#pragma once

#define COM_API __attribute__((visibility("default")))
