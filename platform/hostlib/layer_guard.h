// The server sees the host only through the interfaces in host/; the host
// library's classes are the host's business. Every header of the host library
// includes this one, so that a server file including one fails to compile.
#pragma once

#ifdef TOLVIS_SERVER_LAYER
#error "the server reaches the host through host/ only, not through the host library's implementation"
#endif
