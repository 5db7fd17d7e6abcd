/*
 * Hands a control file to a simulated library through a directory and waits until the library
 * takes it. The lines go to a .tmp name first and are then renamed to .json, so a reader never
 * sees a half-written file. The function then polls every 5 ms until the file is gone. It returns
 * an empty string on success, or an error text on failure or timeout.
 */
#include "sim_control_file.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

std::string hand_over_control_file(const std::string& dir, const std::vector<std::string>& lines, int max_seconds) {
    // Taken in name order, so numbering keeps the files of one process in the order written.
    static int counter = 0;
    char name[32];
    // Eight zero-padded digits keep name order equal to numeric order, e.g. 00000009 sorts before
    // 00000010; the pid tells processes apart.
    std::snprintf(name, sizeof name, "/%08d-%d", ++counter, static_cast<int>(::getpid()));
    const std::string temp = dir + name + ".tmp";
    const std::string path = dir + name + ".json";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << "\n";
        if (!out.flush()) return "cannot write " + temp;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) return "cannot rename " + temp + " to " + path;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(max_seconds);
    // The library having taken the file is seen only as the .json path no longer existing.
    while (::access(path.c_str(), F_OK) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return "the simulated library did not take " + path + " within " + std::to_string(max_seconds) + " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "";
}
