// Contents of "downloaded" files. Nothing is stored in the repository: each file is
// generated from its kind and seed, so its size is known before it is written.
#pragma once

#include <cstdint>
#include <string>

namespace zsim {

// Size of the generated file for a kind and seed; generate_file_bytes makes exactly this many.
int64_t generated_file_size(const std::string& kind, uint32_t seed);
// `size` >= 0 asks for that many bytes instead (a scenario can give documents a size);
// images always have their own size.
std::string generate_file_bytes(const std::string& kind, uint32_t seed, int64_t size = -1);
// Sub-folder of the files folder the real library uses for a kind of file.
std::string files_subdir(const std::string& kind);

}  // namespace zsim
