// Test support for the session: a scripted frontend and a scratch folder with example files.
#pragma once

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workspace/frontend.h"

namespace qvex::testing {

// Records messages and questions; answers the questions from a script (Yes
// once the script is empty). Thread-safe: the fit worker calls it too.
class ScriptedFrontend : public Frontend {
 public:
  void show_message(const std::string& text) override { add("message: " + text); }
  bool confirm(const std::string& text) override {
    add("confirm: " + text);
    std::lock_guard<std::mutex> g(mutex_);
    if (answers_.empty()) return true;
    bool a = answers_.front();
    answers_.pop_front();
    return a;
  }
  void redraw(bool with_title) override { add(with_title ? "redraw with title" : "redraw"); }
  void rescale_y() override { add("rescale y"); }
  void data_loaded() override { add("data loaded"); }
  bool status_window_open() override { return false; }
  void show_status(int, double, double, const TextList&) override {}

  void answer(bool yes) {
    std::lock_guard<std::mutex> g(mutex_);
    answers_.push_back(yes);
  }
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> g(mutex_);
    return events_;
  }
  // Only the messages and questions, in order.
  std::vector<std::string> said() const {
    std::vector<std::string> out;
    for (const auto& e : events())
      if (e.rfind("message: ", 0) == 0 || e.rfind("confirm: ", 0) == 0) out.push_back(e);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> g(mutex_);
    events_.clear();
  }

 private:
  void add(std::string e) {
    std::lock_guard<std::mutex> g(mutex_);
    events_.push_back(std::move(e));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::deque<bool> answers_;
};

// A fresh folder per test, made the current directory while the test runs
// (the programs read and write their files relative to it).
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("qvex_session_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Copies examples/<example>/<file> into the folder.
  void copy_example(const std::string& example, const std::string& file) {
    std::filesystem::copy_file(std::string(QVEX_SOURCE_DIR) + "/examples/" + example + "/" + file,
                               dir_ / file);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream f(dir_ / name);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }

  std::filesystem::path dir_;

 private:
  std::filesystem::path old_;
};

}  // namespace qvex::testing
