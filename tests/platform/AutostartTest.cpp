// The Exec value of the autostart entry names the executable so that the session runs that
// file, whatever its path holds.
#include <gtest/gtest.h>

#include "platform/Autostart.h"

using padex::platform::AutostartEntryText;
using padex::platform::DesktopExecValue;

TEST(Autostart, ExecValueQuotesAndEscapesWhatThePathHolds) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/padex-config", "/usr/bin/padex-config"},
        {"/home/u/my tools/padex-config", "\"/home/u/my tools/padex-config\""},
        {"/opt/a$b/p", "\"/opt/a\\\\$b/p\""},  // \$ in the argument, \\ in the value
        {"/opt/q\"x/p", "\"/opt/q\\\\\"x/p\""},
        {"/opt/back\\slash/p", "\"/opt/back\\\\\\\\slash/p\""},
        {"/opt/100%/p", "/opt/100%%/p"},  // not a field code
        {"/opt/100% off/p", "\"/opt/100%% off/p\""},
        {"/opt/a\nb/p", ""},  // no entry can name it
        {"", ""},
    };
    for (const auto& [path, exec] : cases)
        EXPECT_EQ(DesktopExecValue(QString::fromUtf8(path)), QString::fromUtf8(exec)) << path;
}

TEST(Autostart, EntryStartsTheProgramOrIsNotWritten) {
    const QString text =
        AutostartEntryText(QStringLiteral("/usr/bin/padex-config"), QStringLiteral("PADEX Config"));
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=/usr/bin/padex-config\n"));
    EXPECT_TRUE(AutostartEntryText(QStringLiteral("/a\nb"), QStringLiteral("x")).isEmpty());
}
