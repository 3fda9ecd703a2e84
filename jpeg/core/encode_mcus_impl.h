// The MCU loop of every CPU level, written once: the context's fetch
// function, the level's transform and quantization of kBlocksPerTransform
// blocks at a time, and the word Huffman coder (word_block_coder_impl.h) over
// the 64-bit bit writer. Every level produces the same bytes, statuses and
// partial output.
//
// Included by the MCU loop of each level (encode_mcus_*.cpp) inside its
// anonymous namespace (and, for a vector level, its target), after
// word_block_coder_impl.h and after the level's part:
//   kBlocksPerTransform   blocks one transform call takes (1 or 2)
//   kCoefficientLayout    the layout in which the transform leaves coefficients
//   kReciprocalLayout     the layout of the reciprocals the transform takes
//   GroupReciprocals      the quantization constants of one transform call
//   PrepareGroupReciprocals(const QuantReciprocals* const* perBlock, GroupReciprocals*)
//   TransformQuantizeGroup(const uint8_t* const* samples, const GroupReciprocals*,
//                          int16_t (*coefficients)[64], uint64_t* zigzagMasks)

// Below kMcuMargin of output room per MCU of a group, a resumable writing
// pass stops, and any other hands over to the block coder of the context,
// whose per-call commits decide exactly which bytes a failing pass leaves in
// the buffer.

// Blocks of one group of MCUs: one MCU, or two when the transform takes
// blocks in pairs and an MCU has an odd number of them (grey, 4:4:4).
constexpr uint32_t kMaxGroupBlocks = 6;

// What the loop derives from the scan's tables, prepared once a scan
// (ScanTablesOf): the blocks of a group in coding order with their components,
// each component's symbol words (shared by components with the same tables)
// and the quantization constants of each transform call.
struct McuLoopScanTables {
    uint32_t mcuBlocks;
    uint32_t groupMcus;    // MCUs a group takes: 1, or 2 when a pair of blocks would split one
    uint32_t groupBlocks;  // groupMcus * mcuBlocks
    ComponentInfo* blockComponent[kMaxGroupBlocks];
    word_block_coder::SymbolWords symbolWords[3];
    const word_block_coder::SymbolWords* blockWords[kMaxGroupBlocks];
    QuantReciprocals reciprocals[3];  // GroupReciprocals may point into these
    GroupReciprocals
        groupReciprocals[(kMaxGroupBlocks + kBlocksPerTransform - 1) / kBlocksPerTransform];
};

// Names this level's loop as the owner of the scan tables it prepared.
const char kScanTablesOwner = 0;

// Once a scan: a function of its own (under the level's target), not inlined.
void PrepareScanTables(EncoderContext* context, McuLoopScanTables* tables) {
    const uint32_t componentCount = context->componentCount;
    uint32_t mcuBlocks = 0;
    for (uint32_t c = 0; c < componentCount; ++c) {
        ComponentInfo* component = &context->components[c];
        const uint32_t count = uint32_t{component->hSampling} * component->vSampling;
        for (uint32_t b = 0; b < count; ++b) {
            tables->blockComponent[mcuBlocks++] = component;
        }
    }
    const word_block_coder::SymbolWords* componentWords[3];
    uint32_t preparedWords = 0;
    for (uint32_t c = 0; c < componentCount; ++c) {
        const ComponentInfo& component = context->components[c];
        componentWords[c] = nullptr;
        for (uint32_t earlier = 0; earlier < c; ++earlier) {
            if (context->components[earlier].dcTable == component.dcTable &&
                context->components[earlier].acTable == component.acTable) {
                componentWords[c] = componentWords[earlier];
                break;
            }
        }
        if (componentWords[c] == nullptr) {
            word_block_coder::PrepareSymbolWords(component, &tables->symbolWords[preparedWords]);
            componentWords[c] = &tables->symbolWords[preparedWords++];
        }
    }
    for (uint32_t b = 0; b < mcuBlocks; ++b) {
        tables->blockWords[b] = componentWords[tables->blockComponent[b] - context->components];
    }

    const uint32_t groupMcus = mcuBlocks % kBlocksPerTransform == 0 ? 1 : 2;
    const uint32_t groupBlocks = groupMcus * mcuBlocks;
    for (uint32_t b = mcuBlocks; b < groupBlocks; ++b) {
        tables->blockComponent[b] = tables->blockComponent[b - mcuBlocks];
        tables->blockWords[b] = tables->blockWords[b - mcuBlocks];
    }
    tables->mcuBlocks = mcuBlocks;
    tables->groupMcus = groupMcus;
    tables->groupBlocks = groupBlocks;

    for (uint32_t c = 0; c < componentCount; ++c) {
        PrepareQuantReciprocals(context->components[c].quantTable, kReciprocalLayout,
                                &tables->reciprocals[c]);
    }
    const uint32_t transformCalls = (groupBlocks + kBlocksPerTransform - 1) / kBlocksPerTransform;
    for (uint32_t t = 0; t < transformCalls; ++t) {
        const QuantReciprocals* perBlock[kBlocksPerTransform];
        for (uint32_t k = 0; k < kBlocksPerTransform; ++k) {
            const ComponentInfo* component = tables->blockComponent[kBlocksPerTransform * t + k];
            perBlock[k] = &tables->reciprocals[component - context->components];
        }
        PrepareGroupReciprocals(perBlock, &tables->groupReciprocals[t]);
    }
}

template <bool Store>
QUARNEL_VECTOR_INLINE int EncodeMcusPass(EncoderContext* context, uint32_t mcuEnd) {
    ByteStream* sink = context->sink;
    McuLoopScanTables local;
    const McuLoopScanTables& tables = ScanTablesOf<McuLoopScanTables>(
        context, &kScanTablesOwner, PrepareScanTables, local);
    const uint32_t mcuBlocks = tables.mcuBlocks;
    const uint32_t groupMcus = tables.groupMcus;
    const uint32_t groupBlocks = tables.groupBlocks;
    ComponentInfo* const* blockComponent = tables.blockComponent;
    const word_block_coder::SymbolWords* const* blockWords = tables.blockWords;
    const GroupReciprocals* groupReciprocals = tables.groupReciprocals;

    const FetchMcuFunction fetchMcu = context->fetchMcu;
    const EncodeBlockFunction encodeBlock = context->encodeBlock;
    WordBitWriter<Store> writer(sink);
    bool wordCoding = true;  // false once the writing pass has handed over to encodeBlock
    McuBuffer mcus[2];
    const uint8_t* blockSamples[kMaxGroupBlocks];
    for (uint32_t b = 0; b < groupBlocks; ++b) {
        blockSamples[b] = mcus[b / mcuBlocks].blocks[b % mcuBlocks];
    }
    int16_t coefficients[kMaxGroupBlocks + 1][64];
    uint64_t masks[kMaxGroupBlocks + 1];
    // Restart markers: MCUs left in the interval of the next MCU, and the next marker's number.
    const uint32_t restart = context->restartInterval;
    uint32_t untilRestart = restart == 0 ? 0 : restart - context->mcuIndex % restart;
    uint32_t nextMarker = restart == 0 ? 0 : (context->mcuIndex / restart) & 7;
    // After MCU `index`: at the end of its interval (but not of the scan) the interval ends
    // with a marker and the predictors start again from 0. False when the sink fails.
    const auto afterMcu = [&](uint32_t index) -> bool {
        if (restart == 0 || --untilRestart != 0) {
            return true;
        }
        untilRestart = restart;
        if (index + 1 == context->mcuCount) {
            return true;
        }
        const uint8_t marker = static_cast<uint8_t>(0xD0 + nextMarker);
        nextMarker = (nextMarker + 1) & 7;
        for (uint32_t c = 0; c < context->componentCount; ++c) {
            context->components[c].dcPredictor = 0;
        }
        if (wordCoding) {
            writer.EndInterval(marker);
            return true;
        }
        return sink->flushBits(sink) && sink->write16(sink, static_cast<uint16_t>(0xFF00 | marker));
    };
    for (uint32_t n = context->mcuIndex; n < mcuEnd;) {
        if constexpr (Store) {
            const uint64_t used = static_cast<uint64_t>(writer.Out() - sink->data);
            if (wordCoding && sink->size - used < groupMcus * kMcuMargin) {
                writer.SyncToSink(sink);
                if (context->resumable) {
                    return 1;  // mcuIndex is n: the caller goes on in other room
                }
                wordCoding = false;
            }
        } else if (writer.CountPassesCapacity(sink)) {
            // The count cannot fit a 32-bit length any more: fail now, as the
            // block coder does, rather than count the rest of the scan.
            writer.SyncToSink(sink);  // stops at the capacity and adds 0x05
            return 0;
        }
        // After the hand-over MCUs go one at a time, so that a fetch failure
        // comes only after the block coder has taken every earlier block.
        const uint32_t mcusNow = wordCoding && n + 1 < mcuEnd ? groupMcus : 1;
        if (!fetchMcu(context, &mcus[0])) {
            // The bytes the block coder would have committed reach the buffer.
            if (wordCoding) {
                writer.SyncToSink(sink);
            }
            return 0;
        }
        bool fetchFailed = false;
        if (mcusNow == 2) {
            ++context->mcuIndex;
            // A failure here ends the scan after the first MCU's blocks,
            // which the word coder codes without failing.
            fetchFailed = !fetchMcu(context, &mcus[1]);
            --context->mcuIndex;
        }
        const uint32_t blockCount = fetchFailed ? mcuBlocks : mcusNow * mcuBlocks;
        // A group cut short to one MCU transforms its odd last block alongside
        // a copy of itself, under the reciprocals of the next MCU's first
        // block; the copy's results are not coded.
        for (uint32_t first = 0, t = 0; first < blockCount; first += kBlocksPerTransform, ++t) {
            const uint8_t* samples[kBlocksPerTransform];
            for (uint32_t k = 0; k < kBlocksPerTransform; ++k) {
                samples[k] = blockSamples[first + k < blockCount ? first + k : first];
            }
            TransformQuantizeGroup(samples, &groupReciprocals[t], &coefficients[first],
                                   &masks[first]);
        }
        for (uint32_t b = 0; b < blockCount; ++b) {
            if (b == mcuBlocks && !afterMcu(n)) {
                return 0;  // the first MCU of the pair ended its interval
            }
            if (wordCoding) {
                word_block_coder::EncodeBlockWords<kCoefficientLayout>(
                    writer, blockComponent[b], *blockWords[b], coefficients[b], masks[b]);
                continue;
            }
            // The block coder takes natural order.
            int16_t natural[64];
            for (uint32_t k = 0; k < 64; ++k) {
                natural[ZigzagOrder[k]] =
                    coefficients[b][word_block_coder::CoefficientEntry<kCoefficientLayout>(k)];
            }
            if (!encodeBlock(context, blockComponent[b], natural)) {
                return 0;
            }
        }
        if (fetchFailed) {
            writer.SyncToSink(sink);
            return 0;
        }
        if (!afterMcu(n + mcusNow - 1)) {
            return 0;
        }
        context->mcuIndex += mcusNow;
        n += mcusNow;
    }
    if (wordCoding && !writer.SyncToSink(sink)) {
        return 0;
    }
    return 1;
}

// The stage function: the writing or the counting form of the loop.
QUARNEL_VECTOR_INLINE int RunMcuLoop(EncoderContext* context, uint32_t mcuEnd) {
    return (context->outputMode & 1) ? EncodeMcusPass<true>(context, mcuEnd)
                                     : EncodeMcusPass<false>(context, mcuEnd);
}
