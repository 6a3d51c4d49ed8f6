// The inputs kept from fuzz runs, replayed through the entry code the fuzzers run
// (fuzz/entries.h): each file of tests/fixtures/fuzz/<entry>/ must run cleanly, with every
// property the entry checks holding. Inputs that once broke a property stay here as fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "entries.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzRegression : public testing::TestWithParam<std::string_view> {};

TEST_P(FuzzRegression, KeptInputsRunCleanly) {
  const fuzz::Entry* entry = fuzz::findEntry(GetParam());
  ASSERT_NE(entry, nullptr);
  const fs::path folder = fs::path(PXREAD_FUZZ_FIXTURES) / std::string(entry->name);
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::vector<fs::path> files;
  for (const fs::directory_entry& file : fs::directory_iterator(folder))
    if (file.is_regular_file()) files.push_back(file.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no kept inputs in " << folder;
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> input = bytesOf(file);
    try {
      entry->run(input);
    } catch (const fuzz::InvariantBroken& e) {
      ADD_FAILURE() << file.filename() << ": " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << file.filename() << ": an exception left the entry: " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, FuzzRegression,
                         testing::Values("configuration", "discovery", "index", "articles", "line_input", "reader",
                                         "keys", "text_search"),
                         [](const testing::TestParamInfo<std::string_view>& param) {
                           return std::string(param.param);
                         });

}  // namespace
