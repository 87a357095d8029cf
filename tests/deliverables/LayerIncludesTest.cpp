// Includes run down the layers only. Each source folder has a rank; a file may include its own
// folder group and anything of a lower rank, never a higher rank or a sibling of its own rank
// (the filter modules and the UI library know nothing of each other). Tests and benchmarks may
// include anything. What only the Wine prefix gets (platform/wine/) stands above the shipped
// platform code and may be included from nowhere else: no shipped module reaches a stand-in or a
// bridge. A violation names the including file, its line and the included path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
    const char *folder;  // source folder, relative to the tree's root, with a trailing '/'
    int rank;
    bool wineOnly = false;  // included only from its own folder (and tests, benchmarks)
};

// Longest folder first wins; a folder not listed is not checked.
const Layer kLayers[] = {
    {"base/", 0},
    {"codecs/", 1},
    {"platform/", 2},
    {"platform/wine/", 3, true},
    {"filters/", 4},
    {"uilib/", 4},
    {"app/services/", 5},
    {"app/engine/", 6},
    {"app/shell/", 7},
};

// Inside the engine the same rule holds among its folders: the parameter model under the
// graph helpers, those under analysis and the chains, the managers over the chains, the
// capture and DVD managers over those, the tasks on top.
const Layer kEngineLayers[] = {
    {"app/engine/model/", 0},
    {"app/engine/graph/", 1},
    {"app/engine/analysis/", 2},
    {"app/engine/wmv/", 2},
    {"app/engine/chains/", 3},
    {"app/engine/conversion/", 4},
    {"app/engine/capture/", 5},
    {"app/engine/dvd/", 5},
    {"app/engine/tasks/", 6},
};

// Headers of a higher folder that lower ones may read: the filter modules' ids and interfaces
// are what the engine and the stand-ins share with them, no module code.
const char *const kInterfaceFolders[] = {"filters/include/"};

template <size_t N>
const Layer *LayerOf(const Layer (&layers)[N], const std::string &path) {
    const Layer *best = nullptr;
    for (const Layer &layer : layers) {
        const std::string folder = layer.folder;
        if (path.compare(0, folder.size(), folder) == 0 &&
            (!best || folder.size() > std::string(best->folder).size()))
            best = &layer;
    }
    return best;
}

bool IsInterfaceHeader(const std::string &path) {
    for (const char *folder : kInterfaceFolders)
        if (path.compare(0, std::string(folder).size(), folder) == 0) return true;
    return false;
}

struct Violation {
    std::string file;
    int line;
    std::string included;
};

template <size_t N>
std::vector<Violation> Violations(const fs::path &root, const Layer (&layers)[N]) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Violation> found;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp" && ext != ".c" && ext != ".rc" && ext != ".inl") continue;
        const std::string file = fs::relative(entry.path(), root).generic_string();
        const Layer *from = LayerOf(layers, file);
        if (!from) continue;
        std::ifstream in(entry.path());
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            std::smatch match;
            if (!std::regex_search(text, match, include)) continue;
            const std::string included = match[1];
            const Layer *to = LayerOf(layers, included);
            if (!to || to == from) continue;
            if ((to->wineOnly && !from->wineOnly) ||
                (!IsInterfaceHeader(included) && to->rank >= from->rank))
                found.push_back({file, number, included});
        }
    }
    return found;
}

}  // namespace

TEST(LayerIncludes, NoIncludeRunsUpOrSideways) {
    const fs::path root = KV_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(root / "app")) << root;
    for (const Violation &v : Violations(root, kLayers))
        ADD_FAILURE() << v.file << ":" << v.line << " includes \"" << v.included << "\"";
}

TEST(LayerIncludes, EngineFoldersRunDown) {
    const fs::path root = KV_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(root / "app/engine/tasks")) << root;
    for (const Violation &v : Violations(root, kEngineLayers))
        ADD_FAILURE() << v.file << ":" << v.line << " includes \"" << v.included << "\"";
}

// The check itself: a planted upward and sideways include are found, a downward one is not.
TEST(LayerIncludes, FindsAPlantedUpwardInclude) {
    const fs::path root = fs::temp_directory_path() /
                          ("kv_layers_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(root);
    fs::create_directories(root / "platform/dshow");
    fs::create_directories(root / "filters/video");
    std::ofstream(root / "platform/dshow/Up.cpp") << "#include \"app/engine/tasks/CnvTask.h\"\n";
    std::ofstream(root / "filters/video/Side.cpp")
        << "#include \"platform/dshow/BaseFilter.h\"\n#include \"uilib/include/Lacquera.h\"\n"
           "#include \"filters/include/VistrelIds.h\"\n";
    fs::create_directories(root / "app/engine/graph");
    std::ofstream(root / "app/engine/graph/Up.cpp")
        << "#include \"app/engine/tasks/CnvTask.h\"\n#include \"app/engine/model/CnvParams.h\"\n";
    const std::vector<Violation> engine = Violations(root, kEngineLayers);
    const std::vector<Violation> found = Violations(root, kLayers);
    fs::remove_all(root);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].included.substr(0, 4) == "app/" ? found[0].file : found[1].file,
              "platform/dshow/Up.cpp");
    for (const Violation &v : found) EXPECT_NE(v.included, "platform/dshow/BaseFilter.h");
    ASSERT_EQ(engine.size(), 1u);
    EXPECT_EQ(engine[0].file, "app/engine/graph/Up.cpp");
    EXPECT_EQ(engine[0].included, "app/engine/tasks/CnvTask.h");
}

// Shipped code that includes a Wine-only stand-in or bridge is found, whatever its rank; the
// stand-ins themselves may include the shipped platform code under them.
TEST(LayerIncludes, FindsAShippedIncludeOfTheWineOnlyFolder) {
    const fs::path root = fs::temp_directory_path() /
                          ("kv_wine_only_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(root);
    fs::create_directories(root / "platform/flvkit");
    fs::create_directories(root / "filters/audio");
    fs::create_directories(root / "platform/wine/filters");
    std::ofstream(root / "platform/flvkit/Mux.h") << "#include \"platform/wine/filters/AviMux.h\"\n";
    std::ofstream(root / "filters/audio/Dest.cpp") << "#include \"platform/wine/bridges/libav/KvLibav.h\"\n";
    std::ofstream(root / "platform/wine/filters/Writer.cpp")
        << "#include \"platform/dshow/StreamOutputPin.h\"\n#include \"platform/wine/bridges/libav/KvLibav.h\"\n"
           "#include \"filters/include/VistrelIds.h\"\n";
    std::vector<Violation> found = Violations(root, kLayers);
    fs::remove_all(root);
    ASSERT_EQ(found.size(), 2u);
    std::sort(found.begin(), found.end(), [](const Violation &a, const Violation &b) { return a.file < b.file; });
    EXPECT_EQ(found[0].file, "filters/audio/Dest.cpp");
    EXPECT_EQ(found[1].file, "platform/flvkit/Mux.h");
}
