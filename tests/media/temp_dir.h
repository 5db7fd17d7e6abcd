/*
 * Creates a uniquely named folder when constructed and deletes it, with everything inside, when
 * destroyed. file() builds paths inside that folder. If the folder cannot be created, path_ stays
 * empty and the destructor removes nothing.
 */
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

// A folder under $TMPDIR (or /tmp) that is removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp needs a template that ends in six X's and fills them in place; an unset or empty
        // TMPDIR falls back to /tmp.
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/corvid-media-XXXXXX";
        // mkdtemp writes into its argument, so it gets a mutable, null-terminated copy of the
        // template.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            path_ = buf.data();
    }
    ~TempDir()
    {
        // FTW_DEPTH visits the contents before their folder, so remove() finds each folder already
        // empty; FTW_PHYS removes symlinks without following them.
        if (!path_.empty())
            nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
                 16, FTW_DEPTH | FTW_PHYS);
    }
    // Copying is deleted so two objects can never remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::vector<unsigned char> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
