// Reading the command line: what each command line asks for, the file as the full path the
// open dialog would give (its bytes kept), Qt's own window options let through, and the
// usage errors with their texts.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brisko {
namespace {

CommandLine read(std::vector<std::string> args) {
  args.insert(args.begin(), "brisko");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return readCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, WhatEachCommandLineAsksFor) {
  const std::string here = std::filesystem::current_path().string();
  using A = CommandLine::Action;
  struct Case {
    std::vector<std::string> args;
    A action;
    std::string file;   // Run: the files to load, joined by "|"; empty for none
    std::string error;  // UsageError
  };
  const Case cases[] = {
      {{}, A::Run, "", ""},
      {{"list.txt"}, A::Run, here + "/list.txt", ""},
      {{"./sub/../list.txt"}, A::Run, here + "/list.txt", ""},
      {{"/data/lists/a b.txt"}, A::Run, "/data/lists/a b.txt", ""},
      {{"list\xff\xfe.txt"}, A::Run, here + "/list\xff\xfe.txt", ""},
      {{"--", "-dash.txt"}, A::Run, here + "/-dash.txt", ""},
      {{"-platform", "offscreen", "list.txt"}, A::Run, here + "/list.txt", ""},
      {{"--style=fusion", "-reverse", "/l.txt"}, A::Run, "/l.txt", ""},
      {{"-geometry", "640x480+0+0", "-platformtheme", "xdgdesktopportal", "-widgetcount", "/l.txt"},
       A::Run,
       "/l.txt",
       ""},
      {{"-h"}, A::Help, "", ""},
      {{"list.txt", "--help"}, A::Help, "", ""},
      {{"--version", "list.txt"}, A::Version, "", ""},
      {{"-v"}, A::Version, "", ""},
      // Unknown options as typed, dashes included.
      {{"--frobnicate"}, A::UsageError, "", "Unknown option '--frobnicate'."},
      {{"--help", "-x"}, A::UsageError, "", "Unknown option '-x'."},
      {{"-hv"}, A::UsageError, "", "Unknown option '-hv'."},
      {{"list.txt", "--bogus=1"}, A::UsageError, "", "Unknown option '--bogus'."},
      {{"--aa", "-bb"}, A::UsageError, "", "Unknown options: aa, bb."},
      // Several files: one list, in order (the file column shows them joined by "|").
      {{"a.txt", "/b.txt", "c.txt"}, A::Run, here + "/a.txt|/b.txt|" + here + "/c.txt", ""},
      {{"a.txt", ""}, A::UsageError, "", "The file name is empty."},
      {{"list.txt", "-style"}, A::UsageError, "", "Missing value after '-style'."},
      {{""}, A::UsageError, "", "The file name is empty."},
  };
  for (const auto& c : cases) {
    std::string name = "brisko";
    for (const auto& a : c.args) name += " " + a;
    SCOPED_TRACE(name);
    const CommandLine line = read(c.args);
    EXPECT_EQ(line.action, c.action);
    std::string files;
    for (const std::string& f : line.files) files += (files.empty() ? "" : "|") + f;
    EXPECT_EQ(files, c.file);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.usage.rfind("Usage: brisko [options] [file...]\n", 0), 0u) << line.usage;
    EXPECT_EQ(line.usage.find("platform"), std::string::npos);  // Qt's options stay unlisted
  }
}

}  // namespace
}  // namespace brisko
