/*
 * Runs a command as a child whose input is a socket and whose output and errors go to files, which
 * can be read while it runs and after it has ended. The constructor starts it, and `wait` reaps it
 * and stores its exit status. While that status is empty the pid is still the child's; afterwards
 * the system may reuse it, so nothing is sent to it any more.
 */
#include "support/Process.h"

#include "support/Wait.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <sstream>
#include <system_error>

namespace test {
namespace {

std::string contentOf(const std::string& path) {
    std::ostringstream content;
    content << std::ifstream(path).rdbuf();
    return content.str();
}

int checked(int result) {
    if (result < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    return result;
}

} // namespace

Process::Process(Lines command) {
    std::vector<char*> arguments;
    for (std::string& word : command) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    // Both files must exist before the fork, as the child opens them without O_CREAT.
    const std::string outputPath = folder.write("output");
    const std::string errorsPath = folder.write("errors");

    // Not a pipe, since writing to a child that has died must not kill the test.
    std::array<int, 2> ends{};
    checked(socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()));
    pid = checked(fork());
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(ends[0], STDIN_FILENO);
        dup2(open(outputPath.c_str(), O_WRONLY), STDOUT_FILENO);
        dup2(open(errorsPath.c_str(), O_WRONLY), STDERR_FILENO);
        // Also closes the child's copy of the parent's end. With that open, the child would never
        // see its input end.
        closefrom(STDERR_FILENO + 1);
        execvp(arguments[0], arguments.data());
        // Reached only if execvp fails. Unlike exit, this runs no exit handlers and flushes no
        // buffers copied from the parent.
        _exit(127);
    }
    close(ends[0]);
    inputSocket = ends[1];
}

Process::~Process() {
    closeInput();
    if (!exitStatus) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void Process::write(std::string_view input) const {
    // The flag, which only sockets accept, turns SIGPIPE into an error result. That is ignored, so
    // input for a dead child is dropped.
    send(inputSocket, input.data(), input.size(), MSG_NOSIGNAL);
}

void Process::closeInput() {
    if (inputSocket >= 0) {
        // Leaves -1 behind, so that the destructor does not close the descriptor a second time.
        close(std::exchange(inputSocket, -1));
    }
}

void Process::signal(int number) const {
    if (!exitStatus) {
        kill(pid, number);
    }
}

int Process::wait() {
    int status = 0;
    if (!exitStatus && eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60s)) {
        // A child killed by SIGKILL, which is 9, gives 137.
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exitStatus.value_or(-1);
}

std::string Process::output() const {
    return contentOf(folder.path() + "output");
}

std::string Process::errors() const {
    return contentOf(folder.path() + "errors");
}

std::string outputOf(Lines command) {
    Process process(std::move(command));
    // A command that outlasts the wait is killed by the destructor, and its output so far is
    // returned.
    process.wait();
    return process.output();
}

Lines linesOf(const std::string& text) {
    Lines lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace test
