// Runs one command as a child process and prints its CPU seconds (user plus
// system), its peak resident memory in kilobytes and its wall seconds, as
// the kernel accounts them for the finished child:
//
//   compare_run_timed [-i INPUT] [-o OUTPUT] [-C DIR] -- COMMAND [ARG ...]
//
// INPUT and OUTPUT replace the child's standard input and output (the
// output is /dev/null when not given); DIR is its working directory. The
// exit status is 0 when the command ran and ended with status 0.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::string input, output = "/dev/null", dir;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) break;
    if (a == "-i") {
      input = argv[++i];
    } else if (a == "-o") {
      output = argv[++i];
    } else if (a == "-C") {
      dir = argv[++i];
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: compare_run_timed [-i INPUT] [-o OUTPUT] [-C DIR] -- COMMAND [ARG ...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 1;
  }
  if (pid == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    if (!input.empty()) {
      const int fd = open(input.c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
      close(fd);
    }
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    close(fd);
    execvp(argv[i], argv + i);
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) < 0) {
    std::perror("wait4");
    return 1;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
  std::printf("%.6f %ld %.6f\n", cpu, ru.ru_maxrss, wall);
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) std::fprintf(stderr, "compare_run_timed: %s ended with status %d\n", argv[i], WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return ok ? 0 : 1;
}
