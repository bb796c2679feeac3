// A HART command's frames as text: where each data item sits in the request
// and the reply of each transaction.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string_view>

#include "tolvis/cli/subcommand.h"
#include "tolvis/codec/frame_layout.h"

namespace tolvis::cli {

// Offset, width, mask, the variable (with its type) or the constant, and the
// INFO and INDEX qualifiers, one line per field.
void print_frame_layout(std::ostream& out, std::string_view title, const tolvis::codec::FrameLayout& layout);

// `tolvis frame COMMAND`: a command's layouts and request frames.
void add_frame_subcommand(CLI::App& app, Subcommands& table);

}  // namespace tolvis::cli
