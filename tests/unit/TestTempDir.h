// A private temporary folder for one test, removed with everything in it at
// the end. Its name holds the test's name and a random part, so tests that
// run side by side (ctest -j, the same suite natively and under Wine) never
// share a folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

class TestTempDir {
 public:
  explicit TestTempDir(const std::string& prefix) {
    std::random_device rd;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->name()) : std::string("none");
    dir_ = std::filesystem::temp_directory_path() / (prefix + "_" + name + "_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  ~TestTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TestTempDir(const TestTempDir&) = delete;
  TestTempDir& operator=(const TestTempDir&) = delete;

  const std::filesystem::path& Path() const { return dir_; }
  // The folder with a trailing separator, as the settings code expects it.
  std::string WithSeparator() const {
    return dir_.string() + static_cast<char>(std::filesystem::path::preferred_separator);
  }

 private:
  std::filesystem::path dir_;
};
