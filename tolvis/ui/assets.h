// The page's files, built into the program from tolvis/ui/web at build time
// (cmake/ui_assets.cmake writes the table).
#pragma once

#include <span>
#include <string_view>

namespace tolvis::ui {

struct Asset {
  std::string_view path;  // as the browser asks for it: "/app.js"
  std::string_view content_type;
  std::string_view body;
};

std::span<const Asset> web_assets();

}  // namespace tolvis::ui
