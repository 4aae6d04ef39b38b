#pragma once
// What the GBK conversion promises, as a table both of its implementations are held to
// (iconv on Linux, the system's code page 936 tables on Windows). Texts are UTF-8 here.
#include <string>

namespace padex::testing {

struct GbkDecodeCase {
    const char* what;
    std::string gbk;
    std::string utf8;
};

inline const GbkDecodeCase kGbkDecodeCases[] = {
    {"empty", "", ""},
    {"ascii", "abc 123", "abc 123"},
    {"run program", "\xD4\xCB\xD0\xD0\xB3\xCC\xD0\xF2", "运行程序"},
    {"press key", "\xB0\xB4\xCF\xC2\xBC\xFC\xC5\xCC", "按下键盘"},
    {"click at", "\xCA\xF3\xB1\xEA\xB5\xE3\xBB\xF7\xD7\xF8\xB1\xEA", "鼠标点击坐标"},
    {"euro sign alone", "\x80", "€"},
    {"invalid byte", "\xFF", "\xEF\xBF\xBD"},
    {"lead byte before a blank keeps the blank", "\x81\x20", "\xEF\xBF\xBD "},
    {"lead byte at the end", "a\xD4", "a\xEF\xBF\xBD"},
    {"mixed",
     "a\xD4\xCB"
     "b\xFF"
     "c",
     "a运b\xEF\xBF\xBD"
     "c"},
    {"user-defined area", "\xAA\xA1", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"embedded NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
};

struct GbkEncodeCase {
    const char* what;
    const char* utf8;
    std::string gbk;
};

inline const GbkEncodeCase kGbkEncodeCases[] = {
    {"empty", "", ""},
    {"ascii", "abc", "abc"},
    {"run program", "运行程序", "\xD4\xCB\xD0\xD0\xB3\xCC\xD0\xF2"},
    {"pinyin letter", "é", "\xA8\xA6"},
    {"euro sign", "€", "\x80"},
    {"no GBK form, no best fit", "ä", "?"},
    {"emoji is one character", "a😀b", "a?b"},
};

}  // namespace padex::testing
