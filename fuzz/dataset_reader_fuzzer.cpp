// A configuration dataset as read from a file (tolvis::config::parse_dataset):
// a file a user keeps, edits by hand or is given. Only DatasetError may come
// out; a dataset that parses writes out as text that parses to the same
// dataset again.
#include <cstdlib>
#include <string_view>

#include "tolvis/config/dataset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tolvis::config::Dataset dataset;
  try {
    dataset = tolvis::config::parse_dataset(text);
  } catch (const tolvis::config::DatasetError&) {
    return 0;
  }
  const auto written = tolvis::config::dataset_text(dataset);
  const auto again = tolvis::config::parse_dataset(written);  // must not throw
  if (tolvis::config::dataset_text(again) != written) std::abort();
  return 0;
}
