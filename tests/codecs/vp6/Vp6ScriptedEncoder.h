// A test-only frame driver for the VP6 bitstream core: the test chooses every frame's type,
// quantiser, header parameters, and every macroblock's mode and vectors; the driver gathers
// the statistics the model updates need, codes, packs, and updates the references the way
// the frame level does.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "codecs/vp6/Vp6Encoder.h"
#include "tests/codecs/vp6/Vp6TestPicture.h"

namespace kvtest {

enum class Vp6Profile { VP60, VP61, VP62 };

struct Vp6MacroblockScript {
    uint8_t mode = 0;
    Vp6Vector vector = {0, 0};      // InterDelta and GoldenDelta
    uint8_t blockModes[4] = {0, 0, 0, 0};
    Vp6Vector blockVectors[4] = {};  // block mode InterDelta
};

struct Vp6FrameScript {
    bool key = false;
    int quantIndex = 20;
    bool goldenRefresh = false;
    int deblockingMode = 0;
    int filterMode = 0;
    int varianceThreshold = 0;
    int maxVectorExponent = 0;
    int filterSelection = 0;
    bool useHuffman = false;
    const uint8_t *reorder = nullptr;  // proposed scan groups, or none
    // Let the encoder's own frame analysis choose modes and vectors instead of `macroblock`.
    bool analyse = false;
    // With a target (bits), the encoder's frame body codes the frame: the recode loop may code
    // it again at other indices, and with `reorderAllowed` a last pass takes the frame's own
    // coefficient order.
    int32_t frameTarget = 0;
    bool reorderAllowed = false;
    // Mode and vectors of the macroblock at (row, col) of an inter frame.
    std::function<Vp6MacroblockScript(int row, int col)> macroblock;
};

class CVp6ScriptedEncoder {
public:
    CVp6ScriptedEncoder(Vp6Profile profile, int width, int height, bool separatePartitions = false,
                        bool errorResilient = false);
    // The displayed size written in key frames, when smaller than the coded size.
    void SetDisplaySize(int width, int height);
    ~CVp6ScriptedEncoder();
    CVp6ScriptedEncoder(const CVp6ScriptedEncoder &) = delete;
    CVp6ScriptedEncoder &operator=(const CVp6ScriptedEncoder &) = delete;

    bool Ok() const { return m_ok; }
    // Codes one frame into at most `capacity` bytes; false when it does not fit. Bytes past
    // `capacity` are watched: BufferIntact() turns false if anything was written there.
    bool CodeFrame(const Vp6FrameScript &script, const Vp6Picture &source, std::vector<uint8_t> *bytes,
                   uint32_t capacity = 1u << 22);
    // The last reconstructed frame (what a decoder must show).
    Vp6Picture Reconstruction() const;
    Vp6Encoder &Encoder() { return m_encoder; }
    bool BufferIntact() const { return m_bufferIntact; }
    // Error sums of the last analysed frame (the intra measure for key frames).
    uint32_t InterError() const { return m_interError; }
    uint32_t IntraError() const { return m_intraError; }
    // Macroblock passes the last frame took.
    int Passes() const { return m_passes; }

private:
    void PlanMacroblocks(const Vp6FrameScript &script);

    Vp6Encoder m_encoder{};
    bool m_ok = false;
    bool m_bufferIntact = true;
    uint32_t m_interError = 0;
    uint32_t m_intraError = 0;
    int m_passes = 0;
};

}  // namespace kvtest
