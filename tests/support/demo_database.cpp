// DemoCopy (see demo_database.h).
#include "demo_database.h"

#include <algorithm>
#include <filesystem>

namespace lgtest {

std::vector<std::string> demo_files() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(source_path("examples/demo")))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so sorting keeps the list the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// dir_ is declared before db_, so it is already built when db_ takes a path from it.
DemoCopy::DemoCopy() : db_(dir_.file("demo")) {
    for (const std::string &name : demo_files())
        write_file(dir_.file(name), read_file(source_path("examples/demo/" + name)));
}

}  // namespace lgtest
