// A skin or theme description file of any bytes, opened as the library opens one (with and
// without groups): every section, in and out of its group, through every value getter with
// each of its keys, file names resolved against the file's folder, and the "Shadow" section
// read as a skinned frame reads it and drawn around a small window shape.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "uilib/skin/ShadowImage.h"
#include "uilib/skin/SkinProfile.h"
#include "uilib/skin/SkinValues.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const std::string &FilePath()
{
    static const std::string path = [] {
        char name[] = "/tmp/kv-skin-profile-fuzz-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        return std::string(name) + "/skin.ini";
    }();
    return path;
}

void EveryGetter(CSkinProfile &profile, const char *key)
{
    // The first section of a repeated name is the one selected: the key may not be in it.
    (void)profile.GetValue(key);
    (void)profile.GetInt(key, -7);
    const LQACOLOR colour = profile.GetColor(key, kLqaNoColor);
    (void)colour;
    LQACOLOR pair[2] = {1, 2};
    (void)profile.GetColorPair(key, pair);
    GRADIENT gradient = {};
    (void)profile.GetGradient(key, &gradient);
    LQARECT rect;
    (void)profile.GetRect(key, &rect);
    int32_t ints[2];
    (void)profile.GetIntPair(key, ints);
    (void)profile.GetFontStyle(key);
    (void)profile.IsValue(key, "yes");
    char *path = profile.GetPath(nullptr, key);
    if (path) {
        Check(std::strlen(path) > 0);
        path = profile.GetPath(path, key);
        std::free(path);
    }
    char small[4];
    Check(profile.GetString(key, "default", small, sizeof small) < sizeof small);
}

void EverySection(CSkinProfile &profile, const CProfile::Group *group)
{
    for (CProfile::Section *s = group ? group->firstSection : profile.FirstSection(); s; s = s->next) {
        if (group)
            profile.SelectSectionInGroup(group, s->name);
        else
            profile.SelectSection(s->name);
        Check(profile.IsSectionSelected());
        for (CProfile::Key *k = s->firstKey; k; k = k->next)
            EveryGetter(profile, k->name);
        if (group && s == group->lastSection)
            break;
    }
}

void Shadow(CSkinProfile &profile)
{
    profile.SelectSection("Shadow");
    if (!profile.IsSectionSelected())
        return;
    const lqa::ShadowParams p = lqa::ClampShadowParams(
        profile.GetInt("Darkness", 150), profile.GetInt("Sharpness", 5), profile.GetInt("Size", 0),
        profile.GetInt("XOffset", 5), profile.GetInt("YOffset", 5), profile.GetColor("Color", 0));
    Check(p.darkness >= 0 && p.darkness <= 255 && p.sharpness >= 0 && p.sharpness <= 20);
    Check(p.size >= -20 && p.size <= 20 && p.xOffset >= -20 && p.xOffset <= 20 && p.yOffset >= -20 && p.yOffset <= 20);
    // A window with rounded top corners, 12 x 6 pixels.
    const std::vector<lqa::ShadowSpan> spans = {{2, 9}, {1, 10}, {0, 11}, {0, 11}, {0, 11}, {0, 11}};
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (lqa::BuildShadowImage(spans, 12, p, pixels, w, h))
        Check(w > 0 && h > 0 && pixels.size() == size_t(w) * size_t(h));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(FilePath().c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (bool groups : {false, true}) {
        CSkinProfile profile;
        if (!profile.Open(FilePath().c_str(), groups))
            continue;
        EverySection(profile, nullptr);
        for (const CProfile::Group *g = profile.FirstGroup(); g; g = g->next)
            EverySection(profile, g);
        Shadow(profile);
        profile.SelectSection("no such section");
        Check(!profile.GetValue("Size") && profile.GetInt("Size", 3) == 3);
    }
    return 0;
}
