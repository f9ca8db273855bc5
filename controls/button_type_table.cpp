/*
 * Holds the built-in button types as a constant table and copies it once into the module object,
 * which is then handed out as const. A button's type number is simply its row index, so the order
 * of the rows is part of the interface. Lookups go through ButtonType, which checks the range and
 * starts the module object if needed.
 */
#include "controls/button_type_table.h"

namespace quor::controls::rimbolt {

namespace {

// The pictures follow the order of the Picture enum, so the second id is the checked look and the
// last two are the flashing pair. Each row must be present: a missing one would leave a null name,
// from which no string can be built.
struct Row {
    const char* name;
    LONG kind;
    std::array<LONG, kPictureCount> pictures;
    LONG accepts_press;
    LONG can_flash;
};

// Every caption offset is 0 in every row.
constexpr Row kRows[kButtonTypeCount] = {
    {"Standard Button", KindPush, {204, 218, 205, 206, 0, 0, 0, 0}, 1, 0},
    {"Check Box", KindCheckBox, {207, 208, 208, 207, 208, 0, 0, 0}, 1, 0},
    {"VAD Connector", KindRadioFace, {209, 211, 211, 210, 210, 212, 0, 0}, 1, 0},
    {"VAD Mux", KindRadioFace, {217, 216, 217, 216, 216, 215, 0, 0}, 1, 0},
    {"Lock Button", KindToggle, {204, 218, 218, 206, 206, 0, 0, 0}, 1, 0},
    {"Led 1", KindToggle, {214, 213, 214, 250, 250, 0, 0, 0}, 0, 0},
    {"Radio Button", KindRadio, {207, 208, 208, 207, 208, 0, 0, 0}, 1, 0},
    {"Keyboard Key", KindPush, {219, 218, 220, 219, 0, 0, 0, 0}, 1, 0},
    {"Left Arrow Key", KindPush, {222, 218, 221, 222, 0, 0, 0, 0}, 1, 0},
    {"Right Arrow Key", KindPush, {224, 218, 223, 224, 0, 0, 0, 0}, 1, 0},
    {"Space Key", KindPush, {225, 218, 226, 226, 0, 0, 0, 0}, 1, 0},
    {"Led 2", KindToggle, {229, 228, 229, 229, 228, 0, 0, 0}, 0, 0},
    {"Keyboard lock key", KindToggle, {219, 220, 220, 219, 220, 0, 0, 0}, 1, 0},
    {"Packet Loss Alarm", KindToggle, {237, 236, 205, 239, 236, 0, 239, 236}, 0, 1},
    {"Led - Connector activity", KindToggle, {250, 249, 250, 250, 249, 0, 0, 0}, 0, 0},
    {"Start/Stop", KindStartStop, {254, 253, 253, 255, 255, 0, 0, 0}, 1, 0},
    {"Button Invisible", KindPush, {256, 218, 256, 256, 0, 0, 0, 0}, 1, 0},
};

}  // namespace

bool CRimboltApp::InitInstance() {
    for (std::size_t i = 0; i < ButtonTypeTable.size(); ++i) {
        const Row& row = kRows[i];
        // The six zeros are the box, pressed and checked offsets, in the order ButtonTypeEntry
        // declares them.
        ButtonTypeTable[i] = {row.name, row.kind, row.pictures, 0, 0, 0, 0, 0, 0, row.accepts_press, row.can_flash};
    }
    return true;
}

const CRimboltApp& Module() {
    // The table is filled before the static is complete, so no caller can see it half made.
    static const CRimboltApp module = [] {
        CRimboltApp app;
        app.InitInstance();
        return app;
    }();
    return module;
}

const ButtonTypeEntry* ButtonType(LONG type) {
    return type >= 0 && type < kButtonTypeCount ? &Module().Table()[static_cast<std::size_t>(type)] : nullptr;
}

}  // namespace quor::controls::rimbolt
