/*
 * Starts a child process with fork and execv, sending its standard output and error to two new
 * temporary files that are read back on request. The constructor creates both files before
 * forking, so the child only has to open and truncate them by name. wait reaps the child and
 * collects both files. The destructor kills and reaps a child that was never waited for, then
 * removes the files. runProgram joins construction and wait for the common case.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tempFile(const char* stem) {
    std::string name = std::string("/tmp/velkey-") + stem + "-XXXXXX";
    // mkstemp replaces the six X's in the writable buffer, so name holds the real path afterwards;
    // the descriptor is closed because the child reopens the file by name.
    const int fd = mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    return name;
}

} // namespace

Program::Program(const std::string& path, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::filesystem::path& input)
    : outFile_(tempFile("out")), errFile_(tempFile("err")) {
    // argv[0] is the path itself, and argStore must outlive argv, which points into its strings,
    // until execv.
    std::vector<std::string> argStore{path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // Only the child runs this branch, so setenv changes just its environment, which execv keeps;
    // a failed open or exec ends the child with 127.
    if (pid_ == 0) {
        for (const auto& [key, value] : env)
            setenv(key.c_str(), value.c_str(), 1);
        const int out = open(outFile_.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(errFile_.c_str(), O_WRONLY | O_TRUNC);
        if (out < 0 || err < 0) _exit(127);
        if (!input.empty()) {
            const int in = open(input.c_str(), O_RDONLY);
            if (in < 0) _exit(127);
            dup2(in, STDIN_FILENO);
        }
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
}

Program::~Program() {
    if (!waited_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ::unlink(outFile_.c_str());
    ::unlink(errFile_.c_str());
}

bool Program::errContains(const std::string& text) const {
    return readFile(errFile_).find(text) != std::string::npos;
}

ProgramResult Program::wait() {
    int status = 0;
    // Retries only when a signal interrupted waitpid.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    ProgramResult result;
    // A child killed by SIGKILL (9) reports 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outFile_);
    result.err = readFile(errFile_);
    return result;
}

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::filesystem::path& input) {
    return Program(path, args, env, input).wait();
}

} // namespace support
