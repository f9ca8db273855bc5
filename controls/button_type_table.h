#pragma once
// The module's one piece of shared data: the 17 built-in button types of
// the push-button, filled when the module starts and only read afterwards.
#include <array>
#include <string>

#include "platform/win/wintypes.h"

namespace quor::controls::rimbolt {

enum ButtonKind : LONG {
    KindPush = 0,
    KindToggle = 1,
    KindCheckBox = 2,
    KindRadio = 3,
    KindRadioFace = 4,
    KindStartStop = 5,
};

// The bitmap columns of a row, in order.
enum Picture : int { kNormal, kChecked, kPressed, kDisabled, kDisabledChecked, kConnected, kFlashA, kFlashB };
inline constexpr int kPictureCount = 8;
inline constexpr int kButtonTypeCount = 17;

struct ButtonTypeEntry {
    std::string name;
    LONG kind;
    std::array<LONG, kPictureCount> pictures;  // bitmap ids, 0 none
    LONG box_x, box_y;
    LONG pressed_x, pressed_y;
    LONG checked_x, checked_y;
    LONG accepts_press;
    LONG can_flash;
};

class CRimboltApp {
public:
    // Fills the table; the framework's start has nothing that fails here.
    bool InitInstance();
    void ExitInstance() {}
    const std::array<ButtonTypeEntry, kButtonTypeCount>& Table() const { return ButtonTypeTable; }

private:
    std::array<ButtonTypeEntry, kButtonTypeCount> ButtonTypeTable{};
};

// The module object, started on first use.
const CRimboltApp& Module();
// The row of a button type, or null outside 0 to 16.
const ButtonTypeEntry* ButtonType(LONG type);

}  // namespace quor::controls::rimbolt
