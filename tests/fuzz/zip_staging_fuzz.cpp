// Staging an update package: each input is staged into a fresh folder four levels below the run's
// own root, and after each one the root must hold nothing but the path down to that folder (an
// entry that climbs out by up to four levels would land beside it), and no symbolic link.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fake_platform.hpp"
#include "fuzz_input.hpp"
#include "update/staging.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& run_root() {
  static const fs::path root = [] {
    std::string name = (fs::temp_directory_path() / "orvalia-zip-fuzz.XXXXXX").string();
    orvalia::fuzz::require(mkdtemp(name.data()) != nullptr, "the run's root is made");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(run_root(), ec);
    });
    return fs::path(name);
  }();
  return root;
}

// Everything found under `folder` lies inside `inside` or on the way down to it.
void require_contained(const fs::path& root, const fs::path& inside) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path found = it->path();
    orvalia::fuzz::require(!it->is_symlink(), "no symbolic link is made");
    const auto [in_end, found_end] = std::mismatch(inside.begin(), inside.end(), found.begin(), found.end());
    // Either `found` is inside (it starts with the whole of `inside`) or it is an ancestor of it.
    orvalia::fuzz::require(in_end == inside.end() || found_end == found.end(), "nothing is written outside");
  }
  orvalia::fuzz::require(!ec, "the root can be listed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvalia::testing::FakeSystem system;
  const fs::path fresh = run_root() / "a" / "b" / "c" / "staging";
  fs::create_directories(fresh);
  system.temp = fresh;
  (void)orvalia::stage_installer(system, {data, size});
  require_contained(run_root(), fresh);
  std::error_code ec;
  // Extracted folders may have come without the owner's write permission.
  for (auto it = fs::recursive_directory_iterator(fresh, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(fresh, ec);
  orvalia::fuzz::require(!ec, "the staging folder is removed");
  return 0;
}
