/*
 * Drives the encoder's internals directly so that a test dictates the modes, vectors and header
 * choices of each frame instead of leaving them to the mode decision. The constructor prepares one
 * encoder state that all frames share, so frames must be coded in stream order: each inter frame
 * predicts from the references the one before left. Each frame's picture and settings go into that
 * state first, then its macroblocks are planned from the script or analysed by the encoder, and
 * last they are coded and packed. The decoded result can then be read back from the last reference
 * frame.
 */
#include "tests/codecs/vp6/Vp6ScriptedEncoder.h"

#include <cstring>
#include <utility>

#include "codecs/vp6/Vp6Bitstream.h"
#include "codecs/vp6/Vp6FrameAnalysis.h"
#include "codecs/vp6/Vp6FrameBody.h"
#include "codecs/vp6/Vp6Macroblock.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6VectorCoding.h"

namespace kvtest {

CVp6ScriptedEncoder::CVp6ScriptedEncoder(Vp6Profile profile, int width, int height, bool separatePartitions,
                                         bool errorResilient)
{
    Vp6GlobalInit();
    Vp6Encoder &e = m_encoder;
    e.bitstreamVersion = profile == Vp6Profile::VP62 ? 8 : 6;
    e.profile = profile == Vp6Profile::VP60 ? 0 : 3;
    // VP60 gets separate partitions whatever the caller asked for; the argument counts only for
    // the other profiles.
    e.separatePartitions = separatePartitions || profile == Vp6Profile::VP60;
    e.errorResilient = errorResilient;
    // The stream state is reset only once the buffers exist; after a failed allocation m_ok stays
    // false.
    m_ok = Vp6AllocateEncoderBuffers(&e, width, height) == 0;
    if (m_ok)
        Vp6ResetStreamState(&e);
    // Rate state as a fresh encoder without settings: the full index range, no fixed index.
    e.interCorrection = 1.0;
    e.keyCorrection = 0.4;
    e.goldenCorrection = 2.0;
    e.minQ = e.baseQ = 0;
    e.maxQ = 63;
    e.fixedQ = -1;
    e.frameRate = 30;
    e.displayRows = height >> 4;
    e.displayCols = width >> 4;
}

// Changes only the displayed size, in whole macroblocks rounded down (a height of 250 gives 15
// rows); the coded size and the buffers stay as constructed.
void CVp6ScriptedEncoder::SetDisplaySize(int width, int height)
{
    m_encoder.displayRows = height >> 4;
    m_encoder.displayCols = width >> 4;
}

CVp6ScriptedEncoder::~CVp6ScriptedEncoder()
{
    Vp6FreeEncoderBuffers(&m_encoder);
}

// Resolves candidate-based vectors and gathers the mode and vector statistics of the
// frame's model updates, in coding order, as the mode decision would.
void CVp6ScriptedEncoder::PlanMacroblocks(const Vp6FrameScript &script)
{
    Vp6Encoder &e = m_encoder;
    std::memset(e.modeSameCount, 0, sizeof(e.modeSameCount));
    std::memset(e.modeTreeCount, 0, sizeof(e.modeTreeCount));
    // A key frame leaves with all counts at zero, since it carries no inter modes or vectors.
    std::memset(e.vectorDeltaCounts, 0, sizeof(e.vectorDeltaCounts));
    if (script.key)
        return;
    int previous = 0;
    // Counts the vector's distance from its base, shifted by 255 so that negative distances index
    // the table: -3 lands in entry 252, 0 in 255.
    auto countDelta = [&](Vp6Vector v, int reference) {
        const Vp6Vector base = Vp6VectorBase(&e, reference);
        ++e.vectorDeltaCounts[0][v.x - base.x + 255];
        ++e.vectorDeltaCounts[1][v.y - base.y + 255];
    };
    for (int row = 0; row < e.mbRows; ++row)
        for (int col = 0; col < e.mbCols; ++col) {
            const Vp6MacroblockScript s = script.macroblock(row, col);
            Vp6MacroblockRecord &mb = e.macroblocks[Vp6GridIndex(&e, row, col)];
            // Both searches come before the switch, which reads the candidates they leave at index
            // 1 (last frame) and 2 (golden). The mode context is taken from the first search
            // alone.
            const int context = Vp6FindVectorCandidates(&e, row, col, 1);
            Vp6FindVectorCandidates(&e, row, col, 2);
            // A fresh record drops what an earlier frame left here, so modes without a vector
            // carry no stale one.
            mb = Vp6MacroblockRecord();
            mb.mode = s.mode;
            switch (s.mode) {
            case Vp6InterDelta:
            case Vp6GoldenDelta:
                mb.vector = s.vector;
                countDelta(s.vector, Vp6ModeReference[s.mode]);
                break;
            case Vp6InterNearest:
                mb.vector = e.nearestVector[1];
                break;
            case Vp6InterNear:
                mb.vector = e.nearVector[1];
                break;
            case Vp6GoldenNearest:
                mb.vector = e.nearestVector[2];
                break;
            case Vp6GoldenNear:
                mb.vector = e.nearVector[2];
                break;
            case Vp6InterFourVectors:
                for (int b = 0; b < 4; ++b) {
                    mb.blockModes[b] = s.blockModes[b];
                    switch (s.blockModes[b]) {
                    case Vp6InterDelta:
                        mb.blockVectors[b] = s.blockVectors[b];
                        countDelta(s.blockVectors[b], 1);
                        break;
                    case Vp6InterNearest:
                        mb.blockVectors[b] = e.nearestVector[1];
                        break;
                    case Vp6InterNear:
                        mb.blockVectors[b] = e.nearVector[1];
                        break;
                    default:
                        mb.blockVectors[b] = Vp6Vector{0, 0};
                        break;
                    }
                }
                // The fourth block's vector stands for the whole macroblock.
                mb.vector = mb.blockVectors[3];
                break;
            default:
                break;
            }
            // A repeat of the preceding macroblock's mode is counted apart from a change. As
            // previous starts at 0 and runs on across row ends, modes 0, 0, 3 count as same, same,
            // tree.
            ++(s.mode == previous ? e.modeSameCount : e.modeTreeCount)[context][s.mode];
            previous = s.mode;
        }
}

bool CVp6ScriptedEncoder::CodeFrame(const Vp6FrameScript &script, const Vp6Picture &source,
                                    std::vector<uint8_t> *bytes, uint32_t capacity)
{
    Vp6Encoder &e = m_encoder;
    // Rows are copied one by one because the strides differ; the source must be at least as large
    // as the coded size.
    for (int y = 0; y < e.height; ++y)
        std::memcpy(e.source.yPlane + y * e.source.yStride, &source.y[size_t(y) * source.width], size_t(e.width));
    for (int y = 0; y < e.height / 2; ++y) {
        std::memcpy(e.source.uPlane + y * e.source.uvStride, &source.u[size_t(y) * (source.width / 2)], size_t(e.width / 2));
        std::memcpy(e.source.vPlane + y * e.source.uvStride, &source.v[size_t(y) * (source.width / 2)], size_t(e.width / 2));
    }
    e.keyFrame = script.key;
    e.quantizer.quantIndex = script.quantIndex;
    e.goldenRefresh = script.goldenRefresh;
    e.deblockingMode = script.deblockingMode;
    e.filterMode = script.filterMode;
    e.varianceThreshold = script.varianceThreshold;
    e.maxVectorExponent = script.maxVectorExponent;
    e.filterSelection = script.filterSelection;
    e.useHuffman = script.useHuffman;
    e.reorderThisFrame = script.reorder != nullptr;
    if (script.reorder)
        std::memcpy(e.proposedReorder, script.reorder, 64);

    // This must follow the source copy and the settings above, which the analysis works from. A
    // scripted frame measures no errors, so the values of the last analysed frame are passed on
    // again.
    if (!script.analyse)
        PlanMacroblocks(script);
    else if (script.key)
        m_interError = m_intraError = Vp6IntraMeasure(&e);
    else
        Vp6AnalyseFrame(&e, &m_interError, &m_intraError);
    e.interError = m_interError;
    e.intraError = m_intraError;
    e.frameTarget = script.frameTarget;
    e.reorderAllowed = script.reorderAllowed;
    // The encoder is told of capacity bytes only; the 64 marked bytes behind them reveal a write
    // past the end.
    const size_t guard = 64;
    bytes->assign(capacity + guard, 0xA5);
    uint32_t size = 0;
    int packed;
    if (script.frameTarget > 0) {
        // The encoder's own frame body: recode loop, reorder, bitstream and references.
        packed = Vp6EncodeFrameBody(&e, bytes->data(), capacity, &size);
        m_passes = e.codingPasses;
    } else {
        Vp6CodeFrameMacroblocks(&e);
        m_passes = 1;
        packed = Vp6PackBitstream(&e, bytes->data(), capacity, &size);
        // The references move on only after successful packing, so a frame that did not fit leaves
        // them untouched. Borders are extended before the golden copy, which therefore starts from
        // the finished frame.
        if (packed == 0) {
            std::swap(e.lastFrame, e.newFrame);
            Vp6ExtendFrameBorders(&e.lastFrame);
            if (script.key || script.goldenRefresh)
                Vp6CopyFrame(&e.lastFrame, &e.goldenFrame);
        }
    }
    // One damaged guard byte clears the flag for good; later intact frames do not set it again.
    for (size_t i = capacity; i < bytes->size(); ++i)
        m_bufferIntact = m_bufferIntact && (*bytes)[i] == 0xA5;
    if (packed != 0) {
        bytes->clear();
        return false;
    }
    // Cuts off the unused capacity and the guard, leaving just the coded frame.
    bytes->resize(size);
    return true;
}

// Copies the visible area of the last reference without stride padding or borders, ready to
// compare with a decoder's output. It shows the latest frame that CodeFrame coded successfully.
Vp6Picture CVp6ScriptedEncoder::Reconstruction() const
{
    const Vp6Encoder &e = m_encoder;
    Vp6Picture p(e.width, e.height);
    for (int y = 0; y < e.height; ++y)
        std::memcpy(&p.y[size_t(y) * e.width], e.lastFrame.yPlane + y * e.lastFrame.yStride, size_t(e.width));
    for (int y = 0; y < e.height / 2; ++y) {
        std::memcpy(&p.u[size_t(y) * (e.width / 2)], e.lastFrame.uPlane + y * e.lastFrame.uvStride, size_t(e.width / 2));
        std::memcpy(&p.v[size_t(y) * (e.width / 2)], e.lastFrame.vPlane + y * e.lastFrame.uvStride, size_t(e.width / 2));
    }
    return p;
}

}  // namespace kvtest
