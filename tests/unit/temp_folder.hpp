#pragma once
// A fresh folder for one test, removed with everything in it afterwards. Its name is the test's
// plus a random part: the same test may run at once in other build trees or processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace orvalia::testing {

class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("orvalia-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    std::random_device random;
    name += "-" + std::to_string(random()) + std::to_string(random());
    m_path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace orvalia::testing
