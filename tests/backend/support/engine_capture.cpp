#include "engine_capture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "output_channels.h"

namespace {

std::vector<std::string>* g_captured_requests = nullptr;

void capture_send(int, const char* request) {
    if (g_captured_requests) g_captured_requests->push_back(request ? request : "");
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

int open_fresh(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600); }

std::vector<std::string> g_requests_store;

}  // namespace

EngineCapture::EngineCapture() {
    saved_events_fd_ = g_events_fd;
    saved_log_fd_ = g_log_fd;
    saved_verbose_ = g_verbose_stdout;
    saved_hub_ = g_hub_mode;
    saved_log_stderr_ = g_log_to_stderr;
    g_verbose_stdout = true;
    g_hub_mode = false;
    g_log_to_stderr = false;
    g_events_fd = open_fresh(dir_.file("events"));
    g_log_fd = open_fresh(dir_.file("log"));
    std::fflush(stdout);
    saved_stdout_ = ::dup(1);
    out_fd_ = open_fresh(dir_.file("stdout"));
    ::dup2(out_fd_, 1);
    // Status lines go to descriptor 1; the test framework's own report keeps going
    // to the real standard output through a stream of its own.
    saved_stdout_file_ = stdout;
    stdout = ::fdopen(::dup(saved_stdout_), "w");
    g_requests_store.clear();
    g_captured_requests = &g_requests_store;
    st.td.td_send = capture_send;
    st.td_client_id = 1;
}

EngineCapture::~EngineCapture() {
    g_captured_requests = nullptr;
    std::fflush(stdout);
    std::fclose(stdout);
    stdout = saved_stdout_file_;
    ::dup2(saved_stdout_, 1);
    ::close(saved_stdout_);
    ::close(out_fd_);
    ::close(g_events_fd);
    ::close(g_log_fd);
    g_events_fd = saved_events_fd_;
    g_log_fd = saved_log_fd_;
    g_verbose_stdout = saved_verbose_;
    g_hub_mode = saved_hub_;
    g_log_to_stderr = saved_log_stderr_;
}

std::vector<std::string> EngineCapture::requests() const { return g_requests_store; }
std::vector<std::string> EngineCapture::events() const { return read_lines(dir_.file("events")); }
std::vector<std::string> EngineCapture::status() const { return read_lines(dir_.file("stdout")); }
std::vector<std::string> EngineCapture::log() const { return read_lines(dir_.file("log")); }

void EngineCapture::clear() {
    g_requests_store.clear();
    for (const char* name : {"events", "log", "stdout"}) {
        int fd = ::open(dir_.file(name).c_str(), O_WRONLY | O_TRUNC);
        if (fd >= 0) ::close(fd);
    }
}

std::vector<std::string> EngineCapture::events_of(const std::string& type) const {
    std::vector<std::string> out;
    const std::string marker = "{\"type\":\"" + type + "\"";
    for (const std::string& line : events())
        if (line.compare(0, marker.size(), marker) == 0) out.push_back(line);
    return out;
}
