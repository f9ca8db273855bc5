#pragma once
// The service-disruption layers and triggers as the type library names
// them. A trigger's value carries its layer (bits 16 up), its kind (1 a
// defect or alarm, 2 an error; bits 12 to 15) and its place among the
// layer's triggers of that kind (bits 0 to 11). One row list gives the C++
// enumeration and the library's, in the library's order.
#include <cstdint>
#include <span>

#include "instruments/transport/test_case/state/sctrl_app_statistic_with_sdt.h"
#include "platform/win/wintypes.h"

// X(short name, layer, kind, index): one line per layer, in the library's order.
// clang-format off
#define QUOR_SDT_TRIGGERS(X)                                                                                          \
    X(LosO, Optical, 1, 0)                                                                                            \
    X(LosE, Electrical, 1, 0) X(Cv, Electrical, 2, 0) X(Exz, Electrical, 2, 1)                                        \
    X(RsLof, Rs, 1, 0) X(RsSef, Rs, 1, 1) X(RsTim, Rs, 1, 2) X(RsB1, Rs, 2, 0)                                        \
    X(MsAis, Ms, 1, 0) X(MsRdi, Ms, 1, 1) X(MsB2, Ms, 2, 0) X(MsRei, Ms, 2, 1)                                        \
    X(HopAis, Hop, 1, 0) X(HopRdi, Hop, 1, 1) X(HopErdiPsd, Hop, 1, 2) X(HopErdiPcd, Hop, 1, 3)                       \
    X(HopErdiPpd, Hop, 1, 4) X(HopLom, Hop, 1, 5) X(HopLop, Hop, 1, 6) X(HopTim, Hop, 1, 7)                           \
    X(HopPlm, Hop, 1, 8) X(HopPdi, Hop, 1, 9) X(HopUneq, Hop, 1, 10) X(HopB3, Hop, 2, 0) X(HopRei, Hop, 2, 1)         \
    X(LopAis, Lop, 1, 0) X(LopRdi, Lop, 1, 1) X(LopErdiVsd, Lop, 1, 2) X(LopErdiVcd, Lop, 1, 3)                       \
    X(LopErdiVpd, Lop, 1, 4) X(LopRfi, Lop, 1, 5) X(LopLop, Lop, 1, 6) X(LopTim, Lop, 1, 7)                           \
    X(LopPlm, Lop, 1, 8) X(LopUneq, Lop, 1, 9) X(LopBip2, Lop, 2, 0) X(LopRei, Lop, 2, 1)                             \
    X(Tu3Ais, Tu3, 1, 0) X(Tu3Rdi, Tu3, 1, 1) X(Tu3ErdiPsd, Tu3, 1, 2) X(Tu3ErdiPcd, Tu3, 1, 3)                       \
    X(Tu3ErdiPpd, Tu3, 1, 4) X(Tu3Lom, Tu3, 1, 5) X(Tu3Lop, Tu3, 1, 6) X(Tu3Tim, Tu3, 1, 7)                           \
    X(Tu3Plm, Tu3, 1, 8) X(Tu3Pdi, Tu3, 1, 9) X(Tu3Uneq, Tu3, 1, 10) X(Tu3B3, Tu3, 2, 0) X(Tu3Rei, Tu3, 2, 1)         \
    X(E4Ais, E4, 1, 0) X(E4Rai, E4, 1, 1) X(E4Lof, E4, 1, 2) X(E4Fas, E4, 2, 0)                                       \
    X(E3Ais, E3, 1, 0) X(E3Rai, E3, 1, 1) X(E3Lof, E3, 1, 2) X(E3Fas, E3, 2, 0)                                       \
    X(E2Ais, E2, 1, 0) X(E2Rai, E2, 1, 1) X(E2Lof, E2, 1, 2) X(E2Fas, E2, 2, 0)                                       \
    X(E1Ais, E1, 1, 0) X(E1Rai, E1, 1, 1) X(E1Lof, E1, 1, 2) X(E1RaiMF, E1, 1, 3) X(E1LosMF, E1, 1, 4)                \
    X(E1LosCrcMF, E1, 1, 5) X(E1Ts16Ais, E1, 1, 6) X(E1EBit, E1, 2, 0) X(E1Crc4, E1, 2, 1) X(E1Fas, E1, 2, 2)         \
    X(Ds3Ais, Ds3, 1, 0) X(Ds3Rai, Ds3, 1, 1) X(Ds3Oof, Ds3, 1, 2) X(Ds3Idle, Ds3, 1, 3)                              \
    X(Ds3CBit, Ds3, 2, 0) X(Ds3FBit, Ds3, 2, 1) X(Ds3PBit, Ds3, 2, 2) X(Ds3Febe, Ds3, 2, 3)                           \
    X(Ds1Ais, Ds1, 1, 0) X(Ds1Rai, Ds1, 1, 1) X(Ds1Oof, Ds1, 1, 2) X(Ds1FBit, Ds1, 2, 0) X(Ds1Crc6, Ds1, 2, 1)        \
    X(PatternLss, Pattern, 1, 0) X(PatternBitError, Pattern, 2, 0)
// clang-format on

constexpr LONG SdtTriggerValue(ESdtLayer layer, unsigned kind, unsigned index) {
    return static_cast<LONG>((static_cast<unsigned>(layer) << 16) | (kind << 12) | index);
}

#define QUOR_SDT_TRIGGER_VALUE(name, layer, kind, index) \
    ESdtTrigger##name = SdtTriggerValue(ESdtLayer##layer, kind, index),
enum ESdtTrigger : LONG { ESdtTriggerNone = 0, QUOR_SDT_TRIGGERS(QUOR_SDT_TRIGGER_VALUE) };
#undef QUOR_SDT_TRIGGER_VALUE

enum ESdtAlarmType : LONG { SdtAlarmTypeSd = 0 };

struct SdtEnumRow {
    const char* name;
    LONG value;
};

#define QUOR_SDT_TRIGGER_ROW(name, layer, kind, index) {"ESdtTrigger" #name, ESdtTrigger##name},
inline constexpr SdtEnumRow kSdtTriggerRows[] = {{"ESdtTriggerNone", ESdtTriggerNone},
                                                 QUOR_SDT_TRIGGERS(QUOR_SDT_TRIGGER_ROW)};
#undef QUOR_SDT_TRIGGER_ROW

// The library lists the optical connector before the electrical one.
inline constexpr SdtEnumRow kSdtLayerRows[] = {
    {"ESdtLayerNone", ESdtLayerNone},
    {"ESdtLayerOptical", ESdtLayerOptical},
    {"ESdtLayerElectrical", ESdtLayerElectrical},
    {"ESdtLayerRs", ESdtLayerRs},
    {"ESdtLayerMs", ESdtLayerMs},
    {"ESdtLayerHop", ESdtLayerHop},
    {"ESdtLayerLop", ESdtLayerLop},
    {"ESdtLayerTu3", ESdtLayerTu3},
    {"ESdtLayerDs0", ESdtLayerDs0},
    {"ESdtLayerDs1", ESdtLayerDs1},
    {"ESdtLayerDs2", ESdtLayerDs2},
    {"ESdtLayerDs3", ESdtLayerDs3},
    {"ESdtLayerE0", ESdtLayerE0},
    {"ESdtLayerE1", ESdtLayerE1},
    {"ESdtLayerE2", ESdtLayerE2},
    {"ESdtLayerE3", ESdtLayerE3},
    {"ESdtLayerE4", ESdtLayerE4},
    {"ESdtLayerGfp", ESdtLayerGfp},
    {"ESdtLayerVCat", ESdtLayerVCat},
    {"ESdtLayerPattern", ESdtLayerPattern},
};

// Within a layer and kind the indices count up from 0 in row order, so a
// row typed out of place fails the build.
consteval bool CheckSdtTriggerRows(std::span<const SdtEnumRow> rows) {
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const LONG value = rows[row].value;
        const LONG index = value & 0xFFF;
        LONG expected = 0;
        for (std::size_t other = 1; other < row; ++other)
            if ((rows[other].value >> 12) == (value >> 12)) expected = (rows[other].value & 0xFFF) + 1;
        if (index != expected) return false;
        const LONG kind = (value >> 12) & 0xF;
        if (kind != 1 && kind != 2) return false;
    }
    return true;
}
static_assert(std::size(kSdtTriggerRows) == 88);
static_assert(CheckSdtTriggerRows(kSdtTriggerRows));
