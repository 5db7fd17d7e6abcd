// The #include directives of a C++ source text, as the floors tests read them (the floors
// of the interface, of the root folders and of the backend). A directive stands at the start
// of its line, blanks allowed around "#" and "include"; its path is in quotation marks (the
// tree's own headers) or angle brackets. One behind a comment is none.
#pragma once

#include <string>
#include <vector>

struct SourceInclude {
    int line = 0;           // counted from 1
    std::string path;       // as written: "ui_kit/look.h", "auth.h", "bb/cascades/label.h"
    bool quoted = false;    // "..." rather than <...>
    std::string directive;  // the directive as it stands, from the line's start to the path's end
};

std::vector<SourceInclude> source_includes(const std::string& text);

// The first part of an include path: "ui_kit" for "ui_kit/look.h", the whole of a bare name.
std::string first_path_part(const std::string& path);
