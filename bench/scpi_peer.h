#pragma once
// The open C SCPI parser as the peer of bench_message_parsing_bench, when
// the build names its source (QUOR_SCPI_PEER_DIR): the same workloads on a
// command table of the same shape, each callback reading its parameters as
// the executive's parser converts them. A failure is pushed into the peer's
// error queue (its only way to fail); reading pops it and takes its text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include "scpi/scpi.h"
}

namespace peer {

inline scpi_result_t NoParameters(scpi_t*) { return SCPI_RES_OK; }

inline scpi_result_t Integer(scpi_t* context) {
    int64_t value = 0;
    if (!SCPI_ParamInt64(context, &value, TRUE)) return SCPI_RES_ERR;
    if (value < INT32_MIN || value > INT32_MAX) {
        SCPI_ErrorPush(context, SCPI_ERROR_DATA_OUT_OF_RANGE);
        return SCPI_RES_ERR;
    }
    return SCPI_RES_OK;
}

inline scpi_result_t Frequency(scpi_t* context) {
    int32_t suffix = 0;
    SCPI_CommandNumbers(context, &suffix, 1, 1);
    scpi_number_t number;
    return SCPI_ParamNumber(context, scpi_special_numbers_def, &number, TRUE) ? SCPI_RES_OK : SCPI_RES_ERR;
}

inline scpi_result_t Boolean(scpi_t* context) {
    scpi_bool_t value = FALSE;
    return SCPI_ParamBool(context, &value, TRUE) ? SCPI_RES_OK : SCPI_RES_ERR;
}

inline scpi_result_t Real(scpi_t* context) {
    double value = 0;
    return SCPI_ParamDouble(context, &value, TRUE) ? SCPI_RES_OK : SCPI_RES_ERR;
}

inline scpi_result_t Block(scpi_t* context) {
    const char* data = nullptr;
    size_t length = 0;
    return SCPI_ParamArbitraryBlock(context, &data, &length, TRUE) ? SCPI_RES_OK : SCPI_RES_ERR;
}

inline size_t Write(scpi_t*, const char*, size_t length) { return length; }
inline int Error(scpi_t*, int_fast16_t) { return 0; }

// One parser with its table: the common commands, the suffixed and unit
// commands, and `leaves` leaves under TREE, named by `leaf_name`.
class Parser {
public:
    template <typename LeafName>
    Parser(int leaves, LeafName leaf_name) {
        patterns_.reserve(static_cast<std::size_t>(leaves));
        for (int i = 0; i < leaves; ++i) patterns_.push_back("TREE:" + leaf_name(i));
        commands_ = {
            {"*IDN?", NoParameters, 0},
            {"*CLS", NoParameters, 0},
            {"*ESE", Integer, 0},
            {"SOURce#:FREQuency", Frequency, 0},
            {"CHANnel#:INTeger", Integer, 0},
            {"CHANnel#:BOOLean", Boolean, 0},
            {"CHANnel#:BLOCk", Block, 0},
            {"[SENSe]:POWer", Real, 0},
        };
        for (const std::string& pattern : patterns_) commands_.push_back({pattern.c_str(), Integer, 0});
        commands_.push_back(SCPI_CMD_LIST_END);
        interface_ = {Error, Write, nullptr, nullptr, nullptr};
        SCPI_Init(&context_, commands_.data(), &interface_, scpi_units_def, "Q", "M", "0", "1", input_,
                  sizeof input_, errors_, kErrors);
#if USE_DEVICE_DEPENDENT_ERROR_INFORMATION && !USE_MEMORY_ALLOCATION_FREE
        SCPI_InitHeap(&context_, heap_, sizeof heap_);
#endif
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool Message(const std::string& bytes) {
        return SCPI_Input(&context_, bytes.data(), static_cast<int>(bytes.size()));
    }
    // Empties the error queue now and then, so that it never reaches its
    // bound, as the executive's rows do.
    void Drain() {
        if (++queued_ < kErrors - 1) return;
        SCPI_ErrorClear(&context_);
        queued_ = 0;
    }
    // The oldest error and its text, as SYST:ERR? reads them.
    const char* ReadError() {
        scpi_error_t error;
        SCPI_ErrorPop(&context_, &error);
        const char* text = SCPI_ErrorTranslate(error.error_code);
#if USE_DEVICE_DEPENDENT_ERROR_INFORMATION
        SCPIDEFINE_free(&context_.error_info_heap, error.device_dependent_info, false);
#endif
        return text;
    }

private:
    static constexpr int16_t kErrors = 51;
    std::vector<std::string> patterns_;
    std::vector<scpi_command_t> commands_;
    scpi_interface_t interface_{};
    scpi_t context_{};
    char input_[4096] = {};
    scpi_error_t errors_[kErrors] = {};
#if USE_DEVICE_DEPENDENT_ERROR_INFORMATION && !USE_MEMORY_ALLOCATION_FREE
    char heap_[4096] = {};
#endif
    int queued_ = 0;
};

}  // namespace peer
