// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <csignal>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tessellon::testing {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// This process's environment with the given "NAME=value" entries added or replaced.
inline std::vector<std::string> withEnvironment(const std::vector<std::string>& entries)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const auto& entry : entries) {
        const auto name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string& existing) { return existing.rfind(name, 0) == 0; });
        env.push_back(entry);
    }
    return env;
}

// Starts argv[0] with the given descriptors as its standard input, output and error (-1 keeps ours)
// and this environment plus `environment`.
inline pid_t spawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    int input, int output, int error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    if (error >= 0)
        posix_spawn_file_actions_adddup2(&actions, error, 2);
    const std::vector<std::string> env = withEnvironment(environment);
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("spawn failed: " + argv[0] + ": " + std::strerror(spawned));
    return pid;
}

// Runs a program to its end with the given standard input, collecting both outputs.
// `environment` entries ("NAME=value") are added to this process's environment.
inline ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input,
    const std::vector<std::string>& environment = {})
{
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_t pid = -1;
    try {
        pid = spawnProcess(argv, environment, in[0], out[1], err[1]);
    } catch (...) {
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        throw;
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    ProcessResult result;
    std::size_t written = 0;
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    int inFd = in[1];
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    int outFd = out[0], errFd = err[0];
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (::poll(fds, 3, 30000) <= 0)
            break;
        if (inFd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN) {
                ::close(inFd);
                inFd = -1;
            }
            if (written == input.size() && inFd >= 0) {
                ::close(inFd);
                inFd = -1;
            }
        }
        for (int i = 1; i < 3; ++i) {
            int& fd = i == 1 ? outFd : errFd;
            std::string& sink = i == 1 ? result.out : result.err;
            if (fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[65536];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    sink.append(buffer, static_cast<std::size_t>(n));
                } else {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
    }
    if (inFd >= 0)
        ::close(inFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace tessellon::testing

namespace tessellon::testing {

// A program that runs beside the test: its standard input stays open until closeInput(), and its
// standard output is read line by line. Killed when it goes away.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {})
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC))
            throw std::runtime_error("pipe failed");
        try {
            m_pid = spawnProcess(argv, environment, in[0], out[1], -1);
        } catch (...) {
            for (int fd : {in[0], in[1], out[0], out[1]})
                ::close(fd);
            throw;
        }
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    ~BackgroundProcess()
    {
        closeInput();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The next line of output without its line feed; absent at the end or after the wait.
    pid_t pid() const { return m_pid; }

    std::optional<std::string> readLine(int milliseconds = 10000)
    {
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            pollfd fd{m_output, POLLIN, 0};
            if (m_output < 0 || ::poll(&fd, 1, milliseconds) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(m_output, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Writes one line to its standard input.
    void writeLine(const std::string& line)
    {
        const std::string text = line + '\n';
        if (m_input >= 0)
            (void)!::write(m_input, text.data(), text.size());
    }

    void closeInput()
    {
        if (m_input >= 0) {
            ::close(m_input);
            m_input = -1;
        }
    }

    // Closes its input and waits for it to end; its exit status.
    int finish()
    {
        closeInput();
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

} // namespace tessellon::testing
