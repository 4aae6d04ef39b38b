#pragma once
// The key-assignment command (code 0x10): which action a pin of the board performs when it
// triggers. Built from a plain picture of the window's controls, so that every page can be
// checked byte for byte without a window.
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/Protocol.h"

namespace padex::keys {

// Low bits of byte 2: the kind of action.
enum class AssignmentKind : uint8_t {
    Keyboard = 0x00,
    Mouse = 0x02,
    String = 0x04,
    PcOperation = 0x05,
    Multimedia = 0x08,
};

// 10 00 00 08 00 00 40 00, then zeros. Byte 6 = 0x40 shows through wherever a page leaves
// it alone.
device::CommandReport KeyAssignmentTemplate();

// The checked button of the movement group (GroupBox3). None: rbmovenone, or no button.
enum class MouseMove { None, Up, Down, Left, Right, UpWheel, DownWheel };

// Pages of PageControl1 that assign something.
inline constexpr int kKeyboardPage = 0;
inline constexpr int kMultimediaPage = 1;
inline constexpr int kMousePage = 2;
inline constexpr int kStringPage = 3;
inline constexpr int kPcOperationPage = 4;

// What Button1Click reads from the window. Texts are GBK bytes; indices are -1 for none.
struct AssignControls {
    int pinIndex = -1;     // cbbPIN
    int intypeIndex = -1;  // cbbIntype
    int pageIndex = -1;    // PageControl1

    // page 0, keyboard
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool win = false;
    std::string input;      // edtInput
    int specialIndex = -1;  // RadioGroup1
    int fnIndex = -1;       // rgfn
    std::string hidText;    // edtHID

    // page 1, multimedia
    int mmIndex = -1;       // rgmm
    std::string mmHidText;  // edtmmhid

    // page 2, mouse
    int mouseIndex = -1;  // rgmouse
    MouseMove move = MouseMove::None;
    std::string upText, downText, leftText, rightText, upWheelText, downWheelText;

    // page 3, string
    std::string str;  // edtStr
};

// A movement amount the window writes back into its edit box.
struct AmountRewrite {
    MouseMove direction;
    int value;
};

// What the click does, in the order the window applies it: the pin box (and nothing else);
// the item-0 resets; logBefore; the error (nothing further happens); the edtHID echo and the
// amount rewrite; the save of the pin's operation file; the send; logAfter.
struct AssignResult {
    bool selectPinBox = false;       // "请选择引脚"
    bool resetFnAndSpecial = false;  // rgfn and RadioGroup1 to item 0
    std::vector<QString> logBefore;
    std::optional<std::string> error;  // a ConvertError's UTF-8 message, to be raised
    std::optional<QString> hidEcho;
    std::optional<AmountRewrite> amountRewrite;
    bool send = false;
    device::CommandReport command{};
    std::vector<QString> logAfter;
    std::optional<int> saveOperationsPin;  // pin number whose operation list to save
};

AssignResult BuildAssignCommand(const AssignControls& controls);

// The string page sends one usage per GBK byte, so its limit counts bytes: the longest start
// of the text within maxBytes that ends on a character boundary (a lead byte 0x81-0xFE
// takes the byte after it along).
std::string_view FitGbkBytes(std::string_view gbk, size_t maxBytes);

}  // namespace padex::keys
