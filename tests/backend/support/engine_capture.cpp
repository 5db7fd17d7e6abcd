/*
 * Implements the capture fixture. The constructor points the state's events and log descriptors,
 * and descriptor 1, at fresh files in a temporary directory, and swaps the state's send function
 * for one that appends each request to a file-scope list; the destructor undoes these steps. The
 * readers re-read the files on every call, so they see everything written up to that moment, and
 * clear truncates the files in place. run_command and run_td_object share one set of topic hooks,
 * built on first use.
 */
#include "engine_capture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "crash_handlers.h"
#include "command_frame.h"
#include "output_channels.h"
#include "dispatch.h"
#include "install_topics.h"
#include "topic_hooks.h"

namespace {

// Non-null only while a fixture lives, so a request sent after the fixture ends is dropped. Two
// fixtures alive together would share the one store below.
std::vector<std::string>* g_captured_requests = nullptr;

void capture_send(int, const char* request) {
    // A null request is stored as an empty string.
    if (g_captured_requests) g_captured_requests->push_back(request ? request : "");
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// With O_APPEND every write goes to the current end. After clear() truncates a file, later writes
// start at its beginning instead of past a hole.
int open_fresh(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600); }

std::vector<std::string> g_requests_store;

}  // namespace

ScopedOutputChannels::ScopedOutputChannels(const OutputChannels& channels) : saved_(published_output_channels()) {
    publish_output_channels(channels);
}

ScopedOutputChannels::~ScopedOutputChannels() { publish_output_channels(saved_); }

EngineCapture::EngineCapture() {
    saved_output_ = published_output_channels();
    st.output.events_fd = open_fresh(dir_.file("events"));
    st.output.log_fd = open_fresh(dir_.file("log"));
    publish_output_channels(st.output);
    // Flushing first keeps output buffered before the fixture out of the capture file.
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
    st.host.td.td_send = capture_send;
    st.host.td_client_id = 1;
}

EngineCapture::~EngineCapture() {
    g_captured_requests = nullptr;
    std::fflush(stdout);
    // Closes the stream opened on the duplicate descriptor before putting the saved stream back.
    std::fclose(stdout);
    stdout = saved_stdout_file_;
    ::dup2(saved_stdout_, 1);
    ::close(saved_stdout_);
    ::close(out_fd_);
    publish_output_channels(saved_output_);
    ::close(st.output.events_fd);
    ::close(st.output.log_fd);
}

std::vector<std::string> EngineCapture::requests() const { return g_requests_store; }
std::vector<std::string> EngineCapture::events() const { return read_lines(dir_.file("events")); }
std::vector<std::string> EngineCapture::status() const { return read_lines(dir_.file("stdout")); }
std::vector<std::string> EngineCapture::log() const { return read_lines(dir_.file("log")); }

void EngineCapture::clear() {
    g_requests_store.clear();
    for (const char* name : {"events", "log", "stdout"}) {
        // Opening with O_TRUNC and closing empties each file. The writers' descriptors stay open
        // and, in append mode, continue at the new end.
        int fd = ::open(dir_.file(name).c_str(), O_WRONLY | O_TRUNC);
        if (fd >= 0) ::close(fd);
    }
}

std::vector<std::string> EngineCapture::events_of(const std::string& type) const {
    std::vector<std::string> out;
    // Matches only lines that begin with the type member. For example, type "need" matches a line
    // starting {"type":"need", but not a line where "type" comes later.
    const std::string marker = "{\"type\":\"" + type + "\"";
    for (const std::string& line : events())
        if (line.compare(0, marker.size(), marker) == 0) out.push_back(line);
    return out;
}

namespace {

const TopicHooks& installed_hooks() {
    // Built by the first caller and shared by every later run.
    static const TopicHooks hooks = [] {
        TopicHooks h;
        install_topic_hooks(h);
        return h;
    }();
    return hooks;
}

}  // namespace

void run_command(EngineState& st, const std::string& line) {
    run_command_line(st, installed_hooks(), InputLine{line, false});
}

void run_td_object(EngineState& st, const std::string& json) { dispatch_td_object(st, installed_hooks(), json); }
