/*
 * Writes the command lines under a temporary name and renames the file to its .json name, so that
 * name only ever appears with its content complete. It then waits until the library deletes the
 * file. An empty string means success.
 */
#include "support/sim_control_file.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

std::string hand_over_control_file(const std::string& dir, const std::vector<std::string>& lines, int bound_ms) {
    // Taken in name order, so numbering keeps the files of one process in the order written.
    static int counter = 0;
    char name[32];
    // Combining the counter with the process id gives each process its own names in a shared
    // folder, and %08d makes the names sort in write order, e.g. /00000003-4711.
    std::snprintf(name, sizeof name, "/%08d-%d", ++counter, static_cast<int>(::getpid()));
    const std::string temp = dir + name + ".tmp";
    const std::string path = dir + name + ".json";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << "\n";
        if (!out.flush()) return "cannot write " + temp;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) return "cannot rename " + temp + " to " + path;
    if (!wait_until([&] { return ::access(path.c_str(), F_OK) != 0; }, bound_ms)) {
        return "the simulated library did not take " + path + " within " + std::to_string(bound_ms) + " ms";
    }
    return "";
}
