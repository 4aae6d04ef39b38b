/*
 * Finds which keyboard layout GNOME has active by running the gsettings tool for two settings and
 * comparing their printed lists. Each output is parsed into (type, id) pairs, and the place of the
 * first recently used pair in the full list gives the layout index. Parsing and comparison work on
 * plain text, so they run without the tool; just the last function starts processes, and it blocks
 * its caller while they run.
 */
#include "platform/portal/GnomeInputSources.h"

#include <QProcess>
#include <QStringList>
#include <algorithm>

namespace padex::platform::portal {
namespace {

constexpr size_t kMaxSources = 64;  // far more than any owner sets up
constexpr unsigned kLayoutsPerMap = 4;
constexpr int kToolTimeoutMs = 500;

// The quoted string at text[i] (i at the quote); its end, or npos when unterminated.
size_t ReadQuoted(std::string_view text, size_t i, std::string& out) {
    const char quote = text[i];
    out.clear();
    for (++i; i < text.size(); ++i) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // string: 'a\'b' reads as a'b.
        if (text[i] == '\\' && i + 1 < text.size()) {
            out.push_back(text[++i]);
        } else if (text[i] == quote) {
            return i + 1;
        } else {
            out.push_back(text[i]);
        }
    }
    return std::string_view::npos;
}

std::optional<std::string> Setting(const char* key) {
    QProcess tool;
    tool.start(QStringLiteral("gsettings"),
               {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.input-sources"),
                QString::fromLatin1(key)});
    // This also fails when the tool could not be started. A tool that hangs is killed and given a
    // second wait, so one setting costs at most about a second.
    if (!tool.waitForFinished(kToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(kToolTimeoutMs);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
    return tool.readAllStandardOutput().left(64 * 1024).toStdString();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseInputSources(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> sources;
    // "@a(ss) []" is how an empty list is printed.
    if (text.starts_with("@a(ss)")) text.remove_prefix(6);
    size_t i = text.find('[');
    if (i == std::string_view::npos) return {};
    std::string fields[2];
    while (sources.size() < kMaxSources) {
        // The search resumes behind the last closing quote, so brackets inside a quoted id are
        // never taken for list structure.
        i = text.find_first_of("(]", i);
        if (i == std::string_view::npos) return {};
        if (text[i] == ']') return sources;
        for (std::string& field : fields) {
            i = text.find_first_of("'\"", i);
            if (i == std::string_view::npos) return {};
            i = ReadQuoted(text, i, field);
            // Text cut off inside a pair discards the pairs already read too, since a shortened
            // list could give a wrong index.
            if (i == std::string_view::npos) return {};
        }
        sources.emplace_back(fields[0], fields[1]);
    }
    return sources;
}

std::optional<unsigned> ActiveGnomeLayout(std::string_view sources, std::string_view mruSources) {
    const auto all = ParseInputSources(sources);
    const auto recent = ParseInputSources(mruSources);
    if (all.empty()) return std::nullopt;
    // Before the owner ever switched, the first source is the active one.
    if (recent.empty()) return 0;
    const auto at = std::find(all.begin(), all.end(), recent.front());
    if (at == all.end()) return std::nullopt;
    // With six sources, the last is at 5 and gives 5 % 4 = 1, the second layout of its map.
    return unsigned(at - all.begin()) % kLayoutsPerMap;
}

std::optional<unsigned> ReadActiveGnomeLayout() {
    const std::optional<std::string> sources = Setting("sources");
    if (!sources) return std::nullopt;
    const std::optional<std::string> recent = Setting("mru-sources");
    // A failed read of the recent list counts as an empty one, which selects index 0 as long as
    // there are sources.
    return ActiveGnomeLayout(*sources, recent ? *recent : std::string());
}

}  // namespace padex::platform::portal
