#pragma once
// The operation list: lines of GBK bytes naming a kind, a parameter and a delay, the rule that
// cuts a line into fields, and the list files (one line per item, CR LF after each).
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace padex::ops {

// The kind texts in code page 936, as the runner matches them.
inline constexpr std::string_view kKindRunProgram = "\xD4\xCB\xD0\xD0\xB3\xCC\xD0\xF2";  // 运行程序
inline constexpr std::string_view kKindPressKey = "\xB0\xB4\xCF\xC2\xBC\xFC\xC5\xCC";  // 按下键盘
inline constexpr std::string_view kKindClick =
    "\xCA\xF3\xB1\xEA\xB5\xE3\xBB\xF7\xD7\xF8\xB1\xEA";  // 鼠标点击坐标

// The add button's format, "%s |%s|%s": kind, parameter and delay as typed, nothing quoted.
std::string FormatOperationLine(std::string_view kind, std::string_view parameter,
                                std::string_view delay);

// Cuts a line into fields: delimiter "|", quote '"', bytes 0x01-0x20 separate fields, and
// the walk goes by code page 936 characters (a lead byte 0x81-0xFE takes the next byte
// along), so a second byte 0x7C never splits a field.
std::vector<std::string> SplitOperationLine(std::string_view line);

// The reading rule of list files and of a run's script: lines end at CR LF, CR or LF; a last
// line without an end counts; an end at the very end adds no empty line; a zero byte ends
// the text.
std::vector<std::string> SplitTextLines(std::string_view text);

// Every line followed by CR LF: the bytes a list file holds.
std::string OperationListText(const std::vector<std::string>& lines);

// exeDir (ending in a separator), the pin in decimal, ".txt".
QString PinOperationFile(const QString& exeDir, int pin);

// Puts bytes into the file at path, replacing what is there, so that no failure destroys the
// earlier content: the bytes go to a temporary file beside it that then takes the old one's
// place in one step; where the folder takes no new file, an existing writable regular file
// is written in place once the room for the new content has been reserved. False, with the
// system's reason in why ("No space left on device"), when the file keeps its old content.
bool ReplaceFileContent(const QString& path, std::string_view bytes, QString* why = nullptr);

// Writes the lines to path, replacing any file there. The new content goes to a temporary
// file beside it that then takes the old one's place in one step, so a failed save leaves
// the earlier file whole; where the folder takes no new file, an existing writable regular
// file is written in place once the room for the new content has been reserved (a full
// disk refuses the save and keeps the earlier file). Throws AppError "Cannot create file
// <path>".
void SaveOperationList(const QString& path, const std::vector<std::string>& lines);

// The most a list file may hold. A board's trigger reads its pin's list while the owner
// waits for the key: a file beyond this is refused, and read no further than the bound.
inline constexpr size_t kMaxListFileBytes = size_t(16) << 20;
inline constexpr size_t kMaxListLines = 100000;

// Reads the lines of a list file. Throws AppError "Cannot open file <path>" when the file
// cannot be opened or is no regular file (a FIFO, a device, a folder), "Cannot read file
// <path>" when reading it fails, and a message naming its size or its count of lines when
// it is beyond the bounds above.
std::vector<std::string> LoadOperationList(const QString& path);

}  // namespace padex::ops
