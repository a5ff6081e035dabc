/*
 * Finds the velkey program, runs it as a child process with GLib, waits for it and collects its
 * standard output and error. The exit is then sorted: 0 hands back the output, 130 is a cancel,
 * and anything else (or a process that cannot start) is a failure, with velkey's message or a
 * generic one.
 */
#include "velkey_process.h"

#include <glib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Exit codes of `velkey layer`.
constexpr int kWritten = 0;
constexpr int kCancelled = 130;

} // namespace

std::string velkeyProgram() {
    if (const char* program = std::getenv("VELKEY_PROGRAM"); program && *program) return program;
    std::error_code ec;
    // When the link cannot be read, self is empty and the result is VELKEY_FROM_PLUGIN relative to
    // the current folder.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / VELKEY_FROM_PLUGIN).lexically_normal().string();
}

VelkeyEnd runVelkey(const std::vector<std::string>& args) {
    const std::string program = velkeyProgram();
    std::vector<gchar*> argv{const_cast<gchar*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<gchar*>(a.c_str()));
    // g_spawn_sync needs a null-terminated vector. The strings belong to program and args, which
    // outlive the call.
    argv.push_back(nullptr);

    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // Standard output holds the window's answers; standard error velkey's messages.
    const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr,
                                      nullptr, &out, &err, &status, &error);
    const std::unique_ptr<gchar, decltype(&g_free)> outText(out, g_free);
    const std::unique_ptr<gchar, decltype(&g_free)> errText(err, g_free);
    // On a spawn failure error is set, and it is freed here after its message is copied.
    if (!ran) {
        VelkeyEnd end{VelkeyEnd::Failed,
                      "cannot run " + program + " (" + error->message +
                          "); VELKEY_PROGRAM names another velkey program",
                      ""};
        g_error_free(error);
        return end;
    }
    std::string message = err ? err : "";
    // Trailing newlines are dropped so the message ends with its last word.
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    // A child killed by a signal fails WIFEXITED and falls through to the failure below.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kWritten)
        return {VelkeyEnd::Written, "", out ? out : ""};
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCancelled)
        return {VelkeyEnd::Cancelled, message, ""};
    if (message.empty()) message = program + " failed";
    return {VelkeyEnd::Failed, message, ""};
}
