/*
 * Turns commands into the frames sent to the board, and the board's replies into effects for the
 * caller to apply. A command starts as a template whose bytes may be filled in, and FrameReport
 * then places it behind a leading zero byte. In the other direction, DecodeReply picks a case by
 * the reply's first byte and collects log lines and selected items in a ReplyEffect, applying
 * nothing itself. Nothing is kept between calls, though the device ID reply also depends on the
 * current language.
 */
#include "device/Protocol.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

#include "base/Language.h"

namespace padex::device {

namespace {

CommandReport Template(uint8_t b0, uint8_t b1, uint8_t b3) {
    CommandReport r{};
    r[0] = b0;
    r[1] = b1;
    r[3] = b3;
    return r;
}

// The buffer takes seven characters and the terminator, and snprintf cuts off anything longer; the
// longest format used here yields six.
void AppendHex(std::string& out, const char* format, uint8_t byte) {
    char buf[8];
    std::snprintf(buf, sizeof buf, format, unsigned(byte));
    out += buf;
}

// The board's reply bytes as far as it sent them; anything it did not send reads as 0.
class Reply {
public:
    // A null pointer counts as size 0, so indexing never dereferences it. The bytes are not copied
    // and must outlive this object.
    Reply(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
    uint8_t operator[](size_t i) const { return i < size_ ? data_[i] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
};

void DecodeDeviceId(const Reply& d, ReplyEffect& effect) {
    // Lowest byte first: 78 56 34 12 gives 0x12345678, shown as 305419896. The casts keep the
    // shift by 24 out of signed int.
    const uint32_t id =
        uint32_t(d[4]) | uint32_t(d[5]) << 8 | uint32_t(d[6]) << 16 | uint32_t(d[7]) << 24;
    effect.deviceIdText = QString::number(id);
    effect.logLines.push_back(QString::asprintf("%02X %02X %02X %02X", unsigned(d[4]),
                                                unsigned(d[5]), unsigned(d[6]), unsigned(d[7])));
    // A reply too short to hold these markers reads 0 here and ends with the ID alone.
    if (d[14] != 0x8A || d[15] != 0x99) return;
    const int boardType = d[21];
    // One hex digit per byte, highest in d[19]: 04 03 02 01 from d[16] on gives 0x1234, logged in
    // decimal as 4660.
    unsigned version = d[19];
    version = (version << 4) | d[18];
    version = (version << 4) | d[17];
    version = (version << 4) | d[16];
    // The board line is the Chinese variant's alone.
    if (CurrentLanguage() == LanguageVariant::Chinese)
        effect.logLines.push_back(
            QString::asprintf("板子类型：%d  软件版本：%u  ", boardType, version));
}

}  // namespace

CommandReport ReadDeviceIdTemplate() { return Template(0x22, 0x00, 0x22); }
CommandReport ReadKeyCodeTemplate() { return Template(0x11, 0x00, 0x11); }
CommandReport RebootTemplate() { return Template(0x25, 0x00, 0x25); }
CommandReport BootTemplate() { return Template(0x26, 0x00, 0x22); }
CommandReport LedTemplate() { return Template(0x30, 0x07, 0x22); }
CommandReport FactoryDefaultTemplate() { return Template(0x27, 0x00, 0x27); }
CommandReport FirmwareUpdateTemplate() { return Template(0x26, 0x00, 0x26); }

OutputFrame FrameReport(const uint8_t* command, size_t count) {
    OutputFrame frame{};
    // One byte is kept for the leading zero, so a longer command is cut; a shorter or null one
    // leaves zeros.
    if (command) std::copy_n(command, std::min(count, frame.size() - 1), frame.begin() + 1);
    return frame;
}

std::string WriteTrace(const uint8_t* frame, int written) {
    std::string trace;
    // Byte 0 is read whatever written says, so frame must hold at least one byte even after a
    // failed write.
    AppendHex(trace, "W %02X  ", frame[0]);
    for (int i = 1; i < written; ++i) AppendHex(trace, "%02X ", frame[i]);
    return trace;
}

std::string ReadTrace(uint8_t reportId, const uint8_t* data, size_t size) {
    std::string trace;
    trace.reserve(6 + 3 * size);
    AppendHex(trace, "R %02X  ", reportId);
    for (size_t i = 0; i < size; ++i) AppendHex(trace, "%02X ", data[i]);
    return trace;
}

std::array<uint8_t, 64> DeviceIdReplyData(uint32_t id, uint16_t version, uint8_t boardType) {
    std::array<uint8_t, 64> data{};
    data[0] = 0x22;
    for (int i = 0; i < 4; ++i) data[4 + size_t(i)] = uint8_t(id >> (8 * i));
    data[14] = 0x8A;
    data[15] = 0x99;
    // Splits the version the way DecodeDeviceId joins it, lowest digit first.
    for (int i = 0; i < 4; ++i) data[16 + size_t(i)] = uint8_t((version >> (4 * i)) & 0x0F);
    data[21] = boardType;
    return data;
}

// Empty or null input reads as code 0 and, like any unknown code, returns the effect unchanged.
ReplyEffect DecodeReply(const uint8_t* data, size_t size) {
    const Reply d(data, size);
    ReplyEffect effect;
    switch (d[0]) {
        case 0x10:
            effect.logLines.push_back(QCoreApplication::translate("Protocol", "设置成功"));
            break;
        case 0x11:
            effect.logLines.push_back(QStringLiteral("读取键值成功，重新插入USB生效"));
            break;
        case 0x21:
            effect.logLines.push_back(QStringLiteral("设置VID/PID成功"));
            break;
        case 0x22:
            DecodeDeviceId(d, effect);
            break;
        case 0x23:
            for (int i = 1; i <= 10; ++i) {
                if (d[i] == 0) continue;
                effect.logLines.push_back(QStringLiteral("按键%1按下").arg(i));
                // With several keys down each is logged, but the highest wins: d[2] and d[5] set
                // leave 4.
                effect.pinIndex = i - 1;
            }
            break;
        case 0x24:
            effect.logLines.push_back(QStringLiteral("执行电脑操作%1").arg(d[1]));
            effect.runPin = d[1];
            break;
        case 0x27:
            effect.logLines.push_back(QStringLiteral("已清空配置，请重新上电"));
            break;
        case 0x28: {
            effect.logLines.push_back(
                QString::asprintf("红外遥控按键[%02X]按下%02X  ", unsigned(d[2]), unsigned(d[1])));
            // Items 0..10 exist; a key code of 0 or above 11 selects none.
            const int item = int(d[1]) - 1;
            effect.pinIndex = (item >= 0 && item <= 10) ? item : -1;
            break;
        }
        default:
            break;
    }
    return effect;
}

}  // namespace padex::device
