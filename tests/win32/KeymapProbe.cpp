// Prints what the system's keyboard mapping says on the current layout, one fact a line:
//   vk VK SCAN CHAR   MapVirtualKeyW to the scan code and to the character (hex)
//   ch CODEPOINT KEY  VkKeyScanW of the character (hex; FFFF where no key types it)
// tools/windows/wine-keymap.sh runs it under wine on X layouts and records what it prints.
#include <windows.h>

#include <cstdio>

int main() {
    for (unsigned vk = 0x01; vk <= 0xFE; ++vk)
        std::printf("vk %02X %04X %08X\n", vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC),
                    MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR));
    // ASCII, the Latin letters and signs of the European layouts, and Cyrillic.
    static const wchar_t latin[] = L"ßäöüÄÖÜéèàçù§°£åæøÅÆØ¨´²µ¤";
    auto scan = [](wchar_t c) {
        std::printf("ch %04X %04X\n", unsigned(c), unsigned(VkKeyScanW(c)) & 0xFFFFu);
    };
    for (wchar_t c = 0x20; c < 0x7F; ++c) scan(c);
    for (const wchar_t* c = latin; *c; ++c) scan(*c);
    for (wchar_t c = 0x410; c <= 0x44F; ++c) scan(c);
    scan(0x401);
    scan(0x451);
    return 0;
}
