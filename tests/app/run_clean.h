// Running the real brisko-clean executable in a folder, with bytes on its standard input (a
// pipe) and its standard output and error caught, and the window's keyword file looked for
// under a given configuration folder.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace brisko::test {

struct CleanRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out, err;
};

inline CleanRun runCleanExecutable(const std::string& folder, const std::vector<std::string>& args,
                                   const std::string& input, const std::string& configFolder) {
  CleanRun run;
  const std::string outFile = folder + "/../clean-stdout";
  const std::string errFile = folder + "/../clean-stderr";
  int in[2];
  if (::pipe(in) != 0) return run;
  // Small inputs only: the whole input must fit the pipe before the program reads it.
  if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return run;
  ::close(in[1]);
  const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env.emplace_back(*e);
  }
  env.push_back("XDG_CONFIG_HOME=" + configFolder);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{BRISKO_CLEAN_EXE};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, BRISKO_CLEAN_EXE, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out);
  ::close(err);
  if (spawned != 0) return run;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.out = readFile(outFile);
  run.err = readFile(errFile);
  return run;
}

}  // namespace brisko::test
