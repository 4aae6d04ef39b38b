// The Wayland backend's plain parts: the keyboard map read with xkbcommon, stream coordinates,
// the click gate, and the session detection that picks the backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "platform/portal/ClickGate.h"
#include "platform/portal/EisRegions.h"
#include "platform/portal/GnomeInputSources.h"
#include "platform/portal/Keymap.h"
#include "platform/portal/OwnerChange.h"
#include "platform/portal/Streams.h"

using namespace padex::platform;
using namespace padex::platform::portal;
using namespace std::chrono_literals;

namespace {

// Windows' answers on a US layout for every byte, the same reference the X11 backend meets.
TEST(PortalKeymap, VkKeyScanAgreesWithWindowsOnUsLayout) {
    const std::unique_ptr<Keymap> us = Keymap::FromLayout("us");
    ASSERT_NE(us, nullptr);
    std::ifstream in(PADEX_VKKEYSCAN_REFERENCE);
    int checked = 0;
    for (int byte, value; in >> byte >> value; ++checked)
        EXPECT_EQ(us->vkKeyScan(uint8_t(byte)), value) << "byte " << byte;
    EXPECT_EQ(checked, 256);
}

TEST(PortalKeymap, VirtualKeysBecomeEvdevCodes) {
    const std::unique_ptr<Keymap> us = Keymap::FromLayout("us");
    ASSERT_NE(us, nullptr);
    const std::pair<uint8_t, int> cases[] = {
        {0x41, 30},   // A
        {0x42, 48},   // B
        {0x0D, 28},   // Enter
        {0x10, 42},   // VK_SHIFT: the left Shift
        {0xA2, 29},   // left Ctrl
        {0xA4, 56},   // left Alt
        {0x78, 67},   // F9
        {0x7B, 88},   // F12
        {0x1B, 1},    // Esc
        {0x26, 103},  // up arrow
        {0x22, 109},  // Page Down
        {0x90, 69},   // Num Lock
        {0x31, 2},    // 1
        {0xBA, 39},   // VK_OEM_1, the ;: key
    };
    for (auto [vk, code] : cases) EXPECT_EQ(us->evdevCode(vk), code) << "vk " << int(vk);
    EXPECT_EQ(us->evdevCode(0xFF), std::nullopt);
}

// The key follows the layout, not the key's place: on a German keyboard Z and Y swap places.
TEST(PortalKeymap, GermanLayoutTypesZOnTheYPlace) {
    const std::unique_ptr<Keymap> de = Keymap::FromLayout("de");
    ASSERT_NE(de, nullptr);
    EXPECT_EQ(de->vkKeyScan('z'), 0x5A);
    EXPECT_EQ(de->evdevCode(0x5A), 21);
    EXPECT_EQ(de->vkKeyScan('Z'), 0x15A);
    EXPECT_EQ(de->vkKeyScan('@'), 0x651);  // AltGr+Q: Ctrl+Alt on Windows
}

// GNOME's settings name the active source; its place among the sources is the layout of the
// compositor's map that keys are looked up in.
TEST(PortalGnomeInputSources, ActiveSourceGivesTheLayoutIndex) {
    const std::string_view deUs = "[('xkb', 'de'), ('xkb', 'us')]";
    const struct {
        std::string_view sources, recent;
        std::optional<unsigned> layout;
    } cases[] = {
        {deUs, "[('xkb', 'us'), ('xkb', 'de')]", 1u},
        {deUs, "[('xkb', 'de'), ('xkb', 'us')]", 0u},
        {deUs, "@a(ss) []", 0u},  // never switched: the first
        {deUs, "[('xkb', 'fr')]", std::nullopt},
        {"[('xkb', 'us'), ('ibus', 'libpinyin'), ('xkb', 'de+nodeadkeys')]",
         "[('xkb', 'de+nodeadkeys')]", 2u},
        // A fifth source is the first layout of the next map of four.
        {"[('xkb', 'us'), ('xkb', 'de'), ('xkb', 'fr'), ('xkb', 'se'), ('xkb', 'ch')]",
         "[('xkb', 'ch')]", 0u},
        {"@a(ss) []", "[('xkb', 'us')]", std::nullopt},
        {"[('xkb', 'us'", "[('xkb', 'us')]", std::nullopt},  // cut short
        {"not a list", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActiveGnomeLayout(c.sources, c.recent), c.layout)
            << c.sources << " / " << c.recent;
    EXPECT_EQ(ParseInputSources(R"([('xkb', 'it\'s'), ("xkb", "us")])"),
              (std::vector<std::pair<std::string, std::string>>{{"xkb", "it's"}, {"xkb", "us"}}));
}

// With the layouts de and us and the second active, keys are looked up in the US one.
TEST(PortalKeymap, ActiveLayoutOfSeveralServes) {
    const std::unique_ptr<Keymap> map = Keymap::FromLayout("de,us");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->layoutCount(), 2u);
    EXPECT_EQ(map->evdevCode(0x5A), 21);  // Z on the German layout: the US Y place
    map->setActiveLayout(1);
    EXPECT_EQ(map->evdevCode(0x5A), 44);
    EXPECT_EQ(map->vkKeyScan('-'), 0xBD);
    map->setActiveLayout(0);
    EXPECT_EQ(map->evdevCode(0x5A), 21);
}

TEST(PortalKeymap, MapTextThatDoesNotCompileIsRefused) {
    EXPECT_EQ(Keymap::FromText(""), nullptr);
    EXPECT_EQ(Keymap::FromText("xkb_keymap { nonsense"), nullptr);
    EXPECT_EQ(Keymap::FromLayout("no-such-layout"), nullptr);
}

TEST(PortalStreams, DesktopPositionsOnStreams) {
    // Two monitors side by side, the right one lower down.
    const std::vector<Stream> two{{40, 0, 0, 1280, 800}, {41, 1280, 100, 1920, 1080}};
    struct Case {
        int x, y;
        PointerSpace space;
        std::optional<StreamPoint> want;
    } cases[] = {
        {100, 200, PointerSpace::Stream, StreamPoint{40, 100, 200}},
        {1279, 799, PointerSpace::Stream, StreamPoint{40, 1279, 799}},
        {1280, 100, PointerSpace::Stream, StreamPoint{41, 0, 0}},
        {2000, 500, PointerSpace::Stream, StreamPoint{41, 720, 400}},
        // KDE reads the whole desktop, on the stream of the monitor that holds the point.
        {2000, 500, PointerSpace::Desktop, StreamPoint{41, 2000, 500}},
        {100, 200, PointerSpace::Desktop, StreamPoint{40, 100, 200}},
        // On no shared monitor: beyond every edge, in the gap above the right one, left of all.
        {5000, 5000, PointerSpace::Stream, std::nullopt},
        {1300, 50, PointerSpace::Stream, std::nullopt},
        {1300, 50, PointerSpace::Desktop, std::nullopt},
        {-50, 300, PointerSpace::Stream, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<StreamPoint> got = ToStreamPoint(two, c.x, c.y, c.space);
        ASSERT_EQ(bool(got), bool(c.want)) << c.x << "," << c.y;
        if (!got) continue;
        EXPECT_EQ(got->node, c.want->node) << c.x << "," << c.y;
        EXPECT_EQ(got->x, c.want->x) << c.x << "," << c.y;
        EXPECT_EQ(got->y, c.want->y) << c.x << "," << c.y;
    }
    // A stream without position or size holds every point right and below of 0,0.
    const std::optional<StreamPoint> bare = ToStreamPoint({{7}}, 300, 2, PointerSpace::Stream);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->x, 300);
    EXPECT_EQ(bare->y, 2);
    EXPECT_FALSE(ToStreamPoint({{7}}, 300, -2, PointerSpace::Stream));
    EXPECT_FALSE(ToStreamPoint({}, 1, 1, PointerSpace::Stream));
}

TEST(PortalEisRegions, PhysicalPositionsOnLogicalRegions) {
    // A plain screen, and a screen at scale 2 right of it (2560x1600 pixels, 1280x800 logical).
    const std::vector<EisRegion> two{{0, 0, 1280, 800, 1}, {1280, 0, 1280, 800, 2}};
    struct Case {
        int x, y;
        std::optional<EisPoint> want;
    } cases[] = {
        {100, 200, EisPoint{100, 200}},
        {1279, 799, EisPoint{1279, 799}},
        {2560, 0, EisPoint{1280, 0}},       // the scaled screen's first pixel
        {3000, 1000, EisPoint{1500, 500}},  // halved there
        {5119, 1599, EisPoint{2559.5, 799.5}},
        // On no screen: not moved to the nearest edge.
        {1280, 100, std::nullopt},  // under neither (the scaled one begins at pixel 2560)
        {100, 800, std::nullopt},
        {5120, 0, std::nullopt},
        {-5, 300, std::nullopt},
        {9000, 9000, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<EisPoint> got = ToEisPoint(two, c.x, c.y);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.x << "," << c.y;
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->x, c.want->x) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(got->y, c.want->y) << c.x << "," << c.y;
    }
    // The middle of the screen that holds the point, in logical units.
    EXPECT_DOUBLE_EQ(ToEisPoint(two, 3000, 1000)->centreX, 1920);
    EXPECT_DOUBLE_EQ(ToEisPoint(two, 3000, 1000)->centreY, 400);
    // No region, or only empty ones: nowhere to move.
    EXPECT_FALSE(ToEisPoint({}, 1, 1));
    EXPECT_FALSE(ToEisPoint({{0, 0, 0, 0, 1}}, 0, 0));
}

// A second run's move waits until the first run's button is up.
TEST(PortalClickGate, SecondClickWaitsForTheFirstToEnd) {
    ClickGate gate(10s);
    std::atomic<int> step{0};
    gate.enter();
    std::thread other([&] {
        gate.enter();
        EXPECT_EQ(step.load(), 1) << "entered while the first click was held";
        step = 2;
        gate.leave();
    });
    std::this_thread::sleep_for(50ms);
    gate.enter();  // the holder enters again (move, then button down)
    step = 1;
    gate.leave();
    other.join();
    EXPECT_EQ(step.load(), 2);
}

TEST(PortalClickGate, HolderThatNeverLeavesIsOvertakenAndOpenLetsAllThrough) {
    ClickGate gate(100ms);
    gate.enter();
    // From when the gate was taken: the thread may start late on a busy machine.
    const auto start = std::chrono::steady_clock::now();
    std::thread([&] {
        gate.enter();
        EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
        gate.leave();
    }).join();

    ClickGate closing(1h);
    closing.enter();
    std::thread waiter([&] { closing.enter(); });
    std::this_thread::sleep_for(20ms);
    closing.open();
    waiter.join();  // would hang for an hour without open()
}

// The bus tells of owner changes late. A restart seen go down, then the session made with the
// portal that came back, then its coming back reported: that changes nothing (it made the
// session twice over). A portal going, or another one coming, while a session is made does.
TEST(PortalOwnerChange, OnlyAChangeAfterTheOpenBeganOrALossCounts) {
    const QString old = QStringLiteral(":1.5"), next = QStringLiteral(":1.9");
    struct Case {
        const char* what;
        OwnerSeen seen;
        QString newOwner;
        OwnerChange expected;
    };
    const Case cases[] = {
        {"return reported while opening, before CreateSession",
         {true, next, false, {}},
         next,
         OwnerChange::Ignore},
        {"return reported while opening, after CreateSession",
         {true, next, true, next},
         next,
         OwnerChange::Ignore},
        {"the same name coming back (one connection)",
         {true, old, true, old},
         old,
         OwnerChange::Ignore},
        {"gone while opening", {true, next, true, next}, {}, OwnerChange::Reopen},
        {"another portal while opening", {true, old, true, old}, next, OwnerChange::Reopen},
        {"started on demand while opening", {true, {}, false, {}}, next, OwnerChange::Reopen},
        {"ours still there", {false, {}, true, old}, old, OwnerChange::Ignore},
        {"ours gone", {false, {}, true, old}, {}, OwnerChange::Drop},
        {"ours replaced", {false, {}, true, old}, next, OwnerChange::Drop},
        {"no session, a portal comes", {false, {}, false, {}}, next, OwnerChange::Drop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyOwnerChange(c.seen, c.newOwner), c.expected) << c.what;
}

TEST(SessionDetection, SessionTypeFirstThenTheDisplay) {
    struct Case {
        const char *type, *wayland;
        bool want;
    } cases[] = {
        {"wayland", "", true},   {"x11", "wayland-0", false},
        {"", "wayland-0", true},  // Xwayland beside a compositor
        {"", "", false},         {"tty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWaylandSession(c.type, c.wayland), c.want) << c.type << "|" << c.wayland;
}

}  // namespace
