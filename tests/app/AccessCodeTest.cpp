// The access code's hash and setting, and the command that changes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPasswordDigestor>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/AccessCode.h"
#include "app/AppText.h"
#include "app/CommandLine.h"

using namespace padex::app;

namespace {

constexpr int kFast = 1000;  // iterations for tests; the count travels with the hash

// A settings file of its own for each test, with no code stored at first. The member order
// matters: each member is built from the one before it, and destruction in reverse lets QSettings
// write its last changes while the directory still exists.
struct Settings {
    QTemporaryDir dir;
    QString path = dir.path() + "/padex-config.conf";
    std::unique_ptr<QSettings> settings = OpenUserSettings(path);
    AccessCodeSetting code{*settings};
    QString raw() const { return settings->value("AccessCode").toString(); }
};

// Runs the command on the given input; returns its status and what it wrote.
std::pair<int, std::string> SetAccessCode(QSettings& settings, const std::string& input) {
    std::string text = input;
    std::FILE* in = fmemopen(text.data(), text.size(), "r");
    if (text.empty()) in = std::fopen("/dev/null", "r");
    char* out = nullptr;
    size_t outSize = 0;
    std::FILE* err = open_memstream(&out, &outSize);
    const int status = SetAccessCodeCommand(settings, in, err);
    std::fclose(in);
    // Closing the memory stream brings out and outSize up to date, so the text is copied after
    // this. The buffer then belongs to the caller, who frees it.
    std::fclose(err);
    std::string written(out, outSize);
    std::free(out);
    return {status, written};
}

}  // namespace

// The hash a stored record holds: the published vectors, and Qt's own derivation for keys of
// other lengths and odd inputs (records stored before still match).
TEST(AccessCode, Pbkdf2Sha256) {
    // One iteration checks a single HMAC round, two check that the rounds are chained and
    // combined, and 4096 checks a long run. Each asks for 32 bytes, exactly one SHA-256 output.
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        const char* hex;
    } cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pbkdf2Sha256(c.password, c.salt, c.iterations, 32).toHex(), QByteArray(c.hex))
            << c.iterations;
    const QByteArray longPassword(200, 'p');  // longer than the hash's block: hashed first
    // The lengths lie around the 32-byte output of SHA-256: 31, 32 and 33 straddle one block, 64
    // is two whole blocks, and 100 needs a fourth block cut to 4 bytes.
    for (const QByteArray& password : {QByteArray(), QByteArray("417293"), longPassword})
        for (int length : {1, 31, 32, 33, 64, 100})
            EXPECT_EQ(Pbkdf2Sha256(password, "NaCl\0salt", 3, length),
                      QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password,
                                                         "NaCl\0salt", 3, length))
                << length;
    EXPECT_TRUE(Pbkdf2Sha256("x", "y", 0, 32).isEmpty());
}

TEST(AccessCode, BuiltInCodeWhileNoneIsStored) {
    Settings s;
    EXPECT_FALSE(s.code.stored());
    EXPECT_TRUE(s.code.matches("417293"));
    // Near misses: nothing, a digit short, a digit too many, a wrong last digit and a leading
    // blank. The last shows that matches() does not trim; that is left to its callers.
    for (const char* other : {"", "41729", "4172930", "417294", " 417293"})
        EXPECT_FALSE(s.code.matches(other)) << other;
}

TEST(AccessCode, StoredAsSaltedHashOnly) {
    Settings s;
    ASSERT_TRUE(s.code.store("geheim-7", kFast));
    const QString first = s.raw();
    EXPECT_FALSE(first.contains("geheim")) << first.toStdString();
    // The iteration count stands in the stored text, so a record can still be checked after the
    // count used for new ones changes.
    EXPECT_TRUE(first.startsWith("pbkdf2-sha256:1000:"));
    EXPECT_TRUE(s.code.matches("geheim-7"));
    EXPECT_FALSE(s.code.matches("Geheim-7"));  // case-sensitive
    EXPECT_FALSE(s.code.matches("417293"));    // the built-in code is gone
    // The same code again gets another salt.
    ASSERT_TRUE(s.code.store("geheim-7", kFast));
    EXPECT_NE(s.raw(), first);
    EXPECT_EQ(QFile::permissions(s.path) & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Known answer of PBKDF2-HMAC-SHA256.
    EXPECT_EQ(HashAccessCode("417293", "0123456789abcdef", 100000).hash.toHex(),
              "0d613f42e95967a0e0c842cc170be9a8b3fd2948b017378c0fcad9cee6a6a759");
}

// The file that takes the hash is owner-only before the hash is in it: under a umask that
// lets others read, the settings reach their name with their final mode and no mode change
// follows (a change after the rename is a moment in which others could read the hash).
TEST(AccessCode, SettingsFileIsNeverReadableByOthers) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/padex-config.conf";
    // With this mask a file created with mode 0666 ends up 0644, readable by others, so an
    // owner-only result must come from the code under test and not from the environment.
    const mode_t oldMask = ::umask(022);
    auto settings = OpenUserSettings(path);
    QDir().mkpath(dir.path() + "/sub");
    // Non-blocking, so that the read loop below ends once the queued events are used up instead of
    // waiting for more.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The directory is watched, not the file: the file does not exist yet, and a rename puts a new
    // one under its name. The watch must stand before the store, or its events would be missed.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir.path() + "/sub").constData(),
                                IN_MOVED_TO | IN_ATTRIB),
              0);
    ASSERT_TRUE(AccessCodeSetting(*settings).store("geheim-7", kFast));
    ::umask(oldMask);
    bool renamed = false, changedAfter = false;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
        // Events vary in length: a fixed header, then len bytes that include the padding after the
        // name. With a 16-byte header and len 32, the next event starts 48 bytes on.
        for (char* at = buf; at < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            // An event about the directory itself carries no name and has len 0; e->name would
            // then lie beyond the event.
            const std::string name = e->len ? e->name : "";
            if (name == "padex-config.conf") {
                if (e->mask & IN_MOVED_TO) renamed = true;
                // A mode change counts only once the rename has been seen; before it, setting the
                // mode is what the test wants.
                if ((e->mask & IN_ATTRIB) && renamed) changedAfter = true;
            }
            at += sizeof(inotify_event) + e->len;
        }
    }
    ::close(watch);
    // Without this check the next one would also pass if no event had been read at all.
    EXPECT_TRUE(renamed);
    EXPECT_FALSE(changedAfter);
    EXPECT_EQ(QFile::permissions(path) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              0);
    // A file of an older version, readable by all, is tightened before the new hash goes in.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther));
    ASSERT_TRUE(AccessCodeSetting(*settings).store("geheim-8", kFast));
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST(AccessCode, DamagedSettingMatchesNothingAndNeverHangs) {
    AccessCodeRecord good = NewAccessCodeRecord("1234", kFast);
    const QString salt = QString::fromLatin1(good.salt.toBase64());
    const QString hash = QString::fromLatin1(good.hash.toBase64());
    // Most cases spoil one field of an otherwise good record: another algorithm, a count of zero,
    // below zero, far too high or beyond 32 bits, a field too many, a shortened salt or hash, a
    // salt that is not base64. The hash cut to 12 characters decodes to 9 bytes instead of 32.
    const QString cases[] = {
        "",
        "1234",
        "md5:1000:" + salt + ":" + hash,
        "pbkdf2-sha256:0:" + salt + ":" + hash,
        "pbkdf2-sha256:-5:" + salt + ":" + hash,
        "pbkdf2-sha256:2147483647:" + salt + ":" + hash,  // would take hours
        "pbkdf2-sha256:99999999999:" + salt + ":" + hash,
        "pbkdf2-sha256:1000:" + salt + ":" + hash + ":x",
        "pbkdf2-sha256:1000:" + salt.left(8) + ":" + hash,
        "pbkdf2-sha256:1000:" + salt + ":" + hash.left(12),
        "pbkdf2-sha256:1000:!!!!:" + hash,
    };
    for (const QString& text : cases) {
        Settings s;
        s.settings->setValue("AccessCode", text);
        EXPECT_FALSE(s.code.matches("1234")) << text.toStdString();
        // A damaged record is not the same as none: the built-in code must not come back because
        // the stored one cannot be read.
        EXPECT_FALSE(s.code.matches("417293")) << text.toStdString();
    }
    // The counter-check: the same record undamaged does match, so the refusals above come from the
    // damage.
    Settings s;
    s.settings->setValue("AccessCode", FormatAccessCodeRecord(good));
    EXPECT_TRUE(s.code.matches("1234"));
}

TEST(AccessCode, UnreadableSettingsFileRefusesUntilACodeIsStored) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/padex-config.conf";
    {
        // The inner scope closes the file, which flushes it, before QSettings reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xff\xfe[[[\n=\n[General\nAccessCode");
    }
    {
        auto settings = OpenUserSettings(path);
        // Makes sure the content really counts as a format error; otherwise the checks below would
        // only cover an ordinary file.
        ASSERT_EQ(settings->status(), QSettings::FormatError);
        EXPECT_FALSE(AccessCodeSetting(*settings).matches("417293"));
        const auto [status, said] = SetAccessCode(*settings, "fresh\nfresh\n");
        EXPECT_EQ(status, 0) << said;
    }
    // Opened anew after the first object is gone, so the match depends on what was saved and not
    // on that object's state.
    auto settings = OpenUserSettings(path);
    EXPECT_TRUE(AccessCodeSetting(*settings).matches("fresh"));
}

TEST(AccessCode, ConstantTimeEqualsAndTrim) {
    EXPECT_TRUE(ConstantTimeEquals("", ""));
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
    // The lengths differ only by a trailing zero byte, which a comparison as C strings would
    // overlook.
    EXPECT_FALSE(ConstantTimeEquals("ab", QByteArray("ab\0", 3)));
    EXPECT_FALSE(ConstantTimeEquals("", "a"));
    // Blanks and control characters go from both ends and inner blanks stay. The no-break space
    // and the ideographic space also stay, although QString::trimmed() would remove them.
    const std::pair<QString, QString> trims[] = {
        {" 417293 ", "417293"},
        {"\t\r\n417293\x01", "417293"},
        {"4 1", "4 1"},
        {"   ", ""},
        {QString::fromUtf8("\u00a0x\u3000"), QString::fromUtf8("\u00a0x\u3000")},
    };
    for (const auto& [in, out] : trims) EXPECT_EQ(TrimBlanks(in), out) << in.toStdString();
}

TEST(SetAccessCodeCommand, StoresWhatWasTypedTwice) {
    Settings s;
    // The two lines differ in leading blanks and line ending, so this passes only if both are
    // trimmed before they are compared. The blanks inside the code are kept.
    const auto [status, said] = SetAccessCode(*s.settings, "  new code 1\r\nnew code 1\n");
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find(s.path.toStdString()), std::string::npos) << said;
    EXPECT_TRUE(s.code.matches("new code 1"));
    EXPECT_FALSE(s.code.matches("417293"));
}

TEST(SetAccessCodeCommand, TerminalShowsNothingOfTheCode) {
    int master = -1, slave = -1;
    // The slave side is the command's terminal; the master side plays keyboard and screen, so
    // anything echoed can be read back from it.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* in = fdopen(slave, "r");
    // Typed once the terminal has stopped echoing, as a person would after the prompt.
    std::thread typist([slave, master] {
        termios t{};
        // Waits up to about five seconds for the echo to go off, then types anyway, so a command
        // that leaves it on fails the checks below instead of waiting for input for ever.
        for (int i = 0; i < 5000; ++i) {
            if (tcgetattr(slave, &t) == 0 && !(t.c_lflag & ECHO)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const char typed[] = "hidden-42\nhidden-42\n";
        EXPECT_EQ(write(master, typed, sizeof typed - 1), ssize_t(sizeof typed - 1));
    });
    Settings s;
    char* out = nullptr;
    size_t outSize = 0;
    // The command's messages go to memory and not to the terminal, so what the master side shows
    // later comes from the terminal itself.
    std::FILE* err = open_memstream(&out, &outSize);
    const int status = SetAccessCodeCommand(*s.settings, in, err);
    // The typist uses both descriptors, so it must have ended before either is closed.
    typist.join();
    std::fclose(err);
    std::free(out);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO);  // the terminal is given back as it was
    std::string shown;
    // The slave side is still open, so a blocking read would wait for more output once everything
    // shown has been read.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[256];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
    // Closes the slave descriptor too, since the stream took it over in fdopen; only the master is
    // closed by hand.
    std::fclose(in);
    close(master);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.find("hidden"), std::string::npos) << shown;
    EXPECT_TRUE(s.code.matches("hidden-42"));
}

TEST(SetAccessCodeCommand, RefusesAndKeepsTheOldCode) {
    // One character over the limit. Both lines are the same, so only the length can be the reason
    // for the refusal.
    const std::string longLine(kMaxAccessCodeLine + 1, '7');
    const std::string refused[] = {
        "",                                 // no input
        "abc\n",                            // only once
        "abc\nabd\n",                       // differ
        " \n \n",                           // empty
        longLine + "\n" + longLine + "\n",  // longer than any code
    };
    for (const std::string& input : refused) {
        Settings s;
        const auto [status, said] = SetAccessCode(*s.settings, input);
        EXPECT_EQ(status, 1) << input.substr(0, 20);
        EXPECT_FALSE(said.empty());
        EXPECT_FALSE(s.code.stored()) << input.substr(0, 20);
        EXPECT_TRUE(s.code.matches("417293"));
    }
}

TEST(NowText, TimeZoneGoesWithItsBracketsInEveryLocale) {
    // The zone goes with its brackets and the blanks around it, and a run such as "tttt" goes as a
    // whole. The t in the quoted 'et' is literal text and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"HH:mm:ss t", "HH:mm:ss"},   {"H:mm:ss (t)", "H:mm:ss"},
        {"[t] h:mm:ss", "h:mm:ss"},   {"HH:mm:ss ( t )", "HH:mm:ss"},
        {"h:mm:ss a t", "h:mm:ss a"}, {"HH 'h' mm 'et' ss t", "HH 'h' mm 'et' ss"},
        {"tttt HH:mm", "HH:mm"},      {"HH:mm:ss", "HH:mm:ss"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(WithoutTimeZone(in), QString::fromLatin1(out)) << in;
    const QDateTime at(QDate(2021, 7, 9), QTime(14, 3, 5));
    // Goes through the locales Qt knows, since their long formats place and bracket the zone
    // differently; no empty brackets, outer blanks or zone name may be left.
    for (const QLocale& l : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                     QLocale::AnyTerritory)) {
        const QString f = WithoutTimeZone(l.timeFormat(QLocale::LongFormat));
        const QString shown = l.toString(at.time(), f);
        for (const char* leftover : {"()", "[]", "( )", "[ ]"})
            EXPECT_FALSE(shown.contains(QLatin1String(leftover))) << l.name().toStdString();
        EXPECT_EQ(shown, shown.trimmed()) << l.name().toStdString();
        EXPECT_FALSE(shown.contains("UTC") || shown.contains("GMT")) << l.name().toStdString();
    }
}

TEST(NowText, MidnightComparesWholeSeconds) {
    const QDate d(2021, 7, 9);
    const QString date = QLocale::system().toString(d, QLocale::ShortFormat);
    EXPECT_EQ(NowText(QDateTime(d, QTime(0, 0, 0, 0))), date);
    // 999 ms after midnight is still the first second, so the date alone is shown; comparing with
    // 00:00:00.000 would miss it. From 00:00:01 on the text differs.
    EXPECT_EQ(NowText(QDateTime(d, QTime(0, 0, 0, 999))), date);
    EXPECT_NE(NowText(QDateTime(d, QTime(0, 0, 1))), date);
}
