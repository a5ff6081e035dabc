#pragma once
// Runs a program as a child process for end-to-end tests: arguments passed as they are (no
// shell), standard output and error captured, extra environment variables set, standard input
// read from a file when one is named.

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace support {

struct ProgramResult {
    int exitCode = -1; // 128 + signal when killed by one
    std::string out;
    std::string err;
};

class Program {
  public:
    // Starts path with args; env entries are added to (or replace) the environment; standard
    // input is the file input, or the test's own when input is empty.
    Program(const std::string& path, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {},
            const std::filesystem::path& input = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void signal(int sig) const { ::kill(pid_, sig); }
    // Whether the standard error written so far contains text.
    bool errContains(const std::string& text) const;
    // Waits for the end and returns what the program wrote.
    ProgramResult wait();

  private:
    int pid_ = -1;
    std::string outFile_, errFile_;
    bool waited_ = false;
};

// Starts path with args and waits for it.
ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {},
                         const std::filesystem::path& input = {});

} // namespace support
