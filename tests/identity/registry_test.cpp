// The registration store: where it lies, what survives a save and a load,
// and that a file that is not a store is refused and left as it was.
#include "platform/runtime/registry.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "platform/runtime/result.h"
#include "tests/identity/scratch.h"

namespace {

using identity_test::read_file;
using identity_test::ScopedEnvironment;
using identity_test::ScratchFolder;
using identity_test::write_file;
using platform::runtime::Registry;

TEST(Registry, LocationFollowsTheSettingThenTheConfigurationFolder) {
  // An absolute folder starts with a drive on Windows.
#if defined(_WIN32)
  const std::string root = "C:";
#else
  const std::string root;
#endif
  const struct {
    std::optional<std::string> registry, xdg_config_home, home;
    std::filesystem::path expected;
  } cases[] = {
      {"/srv/store.reg", root + "/xdg", root + "/home/u", "/srv/store.reg"},
      {std::nullopt, root + "/xdg", root + "/home/u", root + "/xdg/tolvis/components.reg"},
      {"", root + "/xdg", root + "/home/u", root + "/xdg/tolvis/components.reg"},
      {std::nullopt, std::nullopt, root + "/home/u", root + "/home/u/.config/tolvis/components.reg"},
      {std::nullopt, "relative/xdg", root + "/home/u", root + "/home/u/.config/tolvis/components.reg"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment;
    environment.set("TOLVIS_REGISTRY", c.registry).set("XDG_CONFIG_HOME", c.xdg_config_home).set("HOME", c.home);
    EXPECT_EQ(Registry::location(), c.expected);
  }

  ScopedEnvironment nowhere;
  nowhere.set("TOLVIS_REGISTRY", std::nullopt).set("XDG_CONFIG_HOME", std::nullopt).set("HOME", std::nullopt);
  EXPECT_THROW(Registry::location(), host::Error);
}

TEST(Registry, SavedStoreLoadsAsItWas) {
  ScratchFolder folder;
  const auto file = folder.path() / "nested" / "components.reg";  // folders are made as needed
  EXPECT_TRUE(Registry::load(file).empty()) << "no file is an empty store";

  Registry registry;
  registry.set("CLSID\\{A}", "", "default value");
  registry.set("CLSID\\{A}\\InprocServer32", "ThreadingModel", "Apartment");
  registry.set("Odd \"key\" [x]", "name with \"quotes\" and \\", "line\nbreak, tab\t, \"quote\", back\\slash");
  registry.set("Text", "", "Gr\u00FC\u00DFe \u00A9");
  registry.set("Empty", "", "");
  registry.save(file);

  EXPECT_EQ(Registry::load(file), registry);
  EXPECT_TRUE(read_file(file).starts_with("TOLVIS REGISTRY 1\n"));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".new-" + std::to_string(getpid())));
}

TEST(Registry, RemoveTreeTakesTheKeyAndWhatIsBelowIt) {
  Registry registry;
  for (const char* key : {"CLSID\\{A}", "CLSID\\{A}\\InprocServer32", "CLSID\\{A}x", "CLSID\\{B}", "CLSID"})
    registry.set(key, "", key);
  registry.remove_tree("CLSID\\{A}");

  std::vector<std::string> left;
  for (const auto& [key, values] : registry.keys()) left.push_back(key);
  EXPECT_EQ(left, (std::vector<std::string>{"CLSID", "CLSID\\{A}x", "CLSID\\{B}"}));
}

TEST(Registry, FileThatIsNotAStoreIsRefusedNamingTheLine) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"", ":1:"},
      {"[CLSID]\n@=\"x\"\n", ":1:"},
      {"TOLVIS REGISTRY 1\n@=\"value before any key\"\n", ":2:"},
      {"TOLVIS REGISTRY 1\n[K]\n@=\"unterminated\n", ":3:"},
      {"TOLVIS REGISTRY 1\n[K]\n@=\"bad escape \\q\"\n", ":3:"},
      {"TOLVIS REGISTRY 1\n[K]\n\"name\" \"no equals\"\n", ":3:"},
      {"TOLVIS REGISTRY 1\n[K]\n@=\"trailing\" junk\n", ":3:"},
      {"TOLVIS REGISTRY 1\n\n[]\n", ":3:"},
      {"TOLVIS REGISTRY 1\n[K\n", ":2:"},
      {"TOLVIS REGISTRY 1\n[K]\nplain text\n", ":3:"},
  };
  ScratchFolder folder;
  const auto file = folder.path() / "components.reg";
  for (const auto& c : cases) {
    write_file(file, c.text);
    try {
      Registry::load(file);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const host::Error& e) {
      EXPECT_EQ(e.number(), static_cast<std::uint32_t>(platform::runtime::REGDB_E_READREGDB));
      EXPECT_NE(e.description().find(file.string() + c.where), std::string::npos) << e.description();
    }
    EXPECT_EQ(read_file(file), c.text) << "the file stays as it was";
  }
}

TEST(Registry, KeysAndNamesWithControlCharactersAreRefused) {
  Registry registry;
  EXPECT_THROW(registry.set("", "", "v"), host::Error);
  EXPECT_THROW(registry.set("line\nbreak", "", "v"), host::Error);
  EXPECT_THROW(registry.set("K", "tab\tname", "v"), host::Error);
  EXPECT_TRUE(registry.empty());
}

}  // namespace
